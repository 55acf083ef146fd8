#include "ui/Icons.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// The window icon comes from the desktop's icon theme when the program is installed,
// and from the copy built into the program when the theme has none.
class TIconsUiTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(themes.isValid());
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }

    void builtInIconWhenTheThemeHasNone()
    {
        const QIcon icon = ApplicationIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        for (int side : {16, 32, 48, 256})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        // Drawn, not blank: the card in the middle is opaque.
        const QImage image = icon.pixmap(64).toImage();
        QCOMPARE(qAlpha(image.pixel(32, 40)), 255);
    }

    void installedThemeIconComesFirst()
    {
        const QString folder = themes.path() + QStringLiteral("/hicolor/48x48/apps");
        QVERIFY(QDir().mkpath(folder));
        QFile index(themes.path() + QStringLiteral("/hicolor/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                    "[48x48/apps]\nSize=48\nType=Fixed\n");
        index.close();
        QImage marker(48, 48, QImage::Format_ARGB32);
        marker.fill(QColor(0, 255, 0));
        QVERIFY(marker.save(folder + QStringLiteral("/" KINLORE_APP_ID ".png")));
        QIcon::setThemeSearchPaths({themes.path()});  // forget what was looked up before

        const QImage shown = ApplicationIcon().pixmap(48).toImage();
        QCOMPARE(shown.pixelColor(24, 24), QColor(0, 255, 0));
    }

private:
    QTemporaryDir themes;
};

QTEST_MAIN(TIconsUiTest)
#include "IconsUiTest.moc"
