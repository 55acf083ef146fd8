#include "app/Dialogs.h"
#include "app/OptionsFrm.h"

#include "common/TestFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <memory>

class OptionsFrmUiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestFolder> folder;
    QList<TDialogRequest> asked;
    QString chosenFolder;
    QList<QUrl> opened;

    // Runs the dialog on options; `user` acts on the shown dialog, then the
    // dialog is closed with OK or Cancel. Returns the dialog's result.
    bool Run(TOptions &options, const std::function<void(TFrmOptions &)> &user, bool ok)
    {
        bool reached = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<TFrmOptions *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            reached = true;
            user(*dialog);
            QTest::mouseClick(dialog->ButtonPanel1->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        const bool result = ExecuteOptionsDialog(options);
        if (!reached)
            qFatal("the options dialog was not shown modally");
        return result;
    }
    std::string DefaultFolder() const { return folder->OptionsFolder() + "MyFamily"; }

public slots:
    void OpenUrl(const QUrl &url) { opened << url; }

private slots:
    void init()
    {
        folder = std::make_unique<TTestFolder>();
        asked.clear();
        opened.clear();
        chosenFolder.clear();
        SetDialogHandler([this](const TDialogRequest &request) {
            asked << request;
            TDialogAnswer answer;
            if (request.Kind == TDialogKind::Folder)
                answer.Path = chosenFolder;
            return answer;
        });
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "OpenUrl");
    }
    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        SetDialogHandler({});
        folder.reset();
    }

    void emptyPathShowsTheDefaultFolderDisabled()
    {
        TOptions options;
        options.AutoRename = false;
        bool checked = false;
        Run(options, [&](TFrmOptions &d) {
            checked = d.RdBtnDefault->isChecked() && !d.RdBtnCustom->isChecked()
                      && d.EdtCustom->text().toStdString() == DefaultFolder() && !d.EdtCustom->isEnabled()
                      && !d.BtnCustomBrowse->isEnabled() && !d.ChckBxAutoID->isChecked() && !d.EdtTemplate->isEnabled()
                      && d.EdtTemplate->text() == QStringLiteral("%SN %N %P %B %O") && d.windowTitle() == "Настройки";
        }, false);
        QVERIFY(checked);
    }

    void okStoresWhatTheControlsShow_data()
    {
        QTest::addColumn<QString>("pathBefore");
        QTest::addColumn<QString>("choose");  // "default", "custom" or "keep"
        QTest::addColumn<bool>("expectDefaultFolder");
        QTest::addColumn<QString>("pathAfter");
        QTest::newRow("custom chosen without browsing") << "" << "custom" << true << "";
        QTest::newRow("default chosen over a custom path") << "/srv/Семья" << "default" << false << "";
        QTest::newRow("custom path kept") << "/srv/Семья" << "keep" << false << "/srv/Семья";
        QTest::newRow("default kept") << "" << "keep" << false << "";
    }
    void okStoresWhatTheControlsShow()
    {
        QFETCH(QString, pathBefore);
        QFETCH(QString, choose);
        QFETCH(bool, expectDefaultFolder);
        QFETCH(QString, pathAfter);
        TOptions options;
        options.Path = pathBefore.toStdString();
        const bool result = Run(options, [&](TFrmOptions &d) {
            if (choose == "custom")
                QTest::mouseClick(d.RdBtnCustom, Qt::LeftButton, {}, QPoint(5, d.RdBtnCustom->height() / 2));
            else if (choose == "default")
                QTest::mouseClick(d.RdBtnDefault, Qt::LeftButton, {}, QPoint(5, d.RdBtnDefault->height() / 2));
        }, true);
        QVERIFY(result);
        QCOMPARE(options.Path, expectDefaultFolder ? DefaultFolder() : pathAfter.toStdString());
    }

    void uncheckedTemplateIsStillStored()
    {
        TOptions options;
        options.AutoRename = true;
        options.Template = "%N";
        bool disabled = false;
        Run(options, [&](TFrmOptions &d) {
            QTest::mouseClick(d.ChckBxAutoID, Qt::LeftButton, {}, QPoint(5, d.ChckBxAutoID->height() / 2));
            disabled = !d.EdtTemplate->isEnabled();
            d.EdtTemplate->setText(QString());  // an empty template is accepted as it is
        }, true);
        QVERIFY(disabled);
        QCOMPARE(options.AutoRename, false);
        QCOMPARE(options.Template, std::string());

        // Ticking it again enables the field.
        bool enabled = false;
        Run(options, [&](TFrmOptions &d) {
            QTest::mouseClick(d.ChckBxAutoID, Qt::LeftButton, {}, QPoint(5, d.ChckBxAutoID->height() / 2));
            enabled = d.EdtTemplate->isEnabled();
            QTest::keyClicks(d.EdtTemplate, "%SN");
        }, true);
        QVERIFY(enabled);
        QCOMPARE(options.AutoRename, true);
        QCOMPARE(options.Template, std::string("%SN"));
    }

    void cancelLeavesEveryOptionAsItWas()
    {
        TOptions options;
        options.Path = "/srv/old";
        options.AutoRename = true;
        options.Template = "%N %B";
        const TOptions before = options;
        chosenFolder = "/srv/new";
        const bool result = Run(options, [&](TFrmOptions &d) {
            QTest::mouseClick(d.BtnCustomBrowse, Qt::LeftButton);
            QTest::mouseClick(d.ChckBxAutoID, Qt::LeftButton, {}, QPoint(5, d.ChckBxAutoID->height() / 2));
            QTest::keyClicks(d.EdtTemplate, "xyz");
        }, false);
        QVERIFY(!result);
        QCOMPARE(options.Path, before.Path);
        QCOMPARE(options.AutoRename, before.AutoRename);
        QCOMPARE(options.Template, before.Template);
    }

    void browsePutsTheChosenFolderInTheField()
    {
        TOptions options;
        options.Path = "/srv/old";
        chosenFolder = "/srv/Новая папка";
        QString typedAway;
        Run(options, [&](TFrmOptions &d) {
            QTest::mouseClick(d.BtnCustomBrowse, Qt::LeftButton);
            chosenFolder.clear();  // a cancelled chooser changes nothing
            QTest::mouseClick(d.BtnCustomBrowse, Qt::LeftButton);
            QTest::keyClicks(d.EdtCustom, "typed");
            typedAway = d.EdtCustom->text();
        }, true);
        QCOMPARE(typedAway, QStringLiteral("/srv/Новая папка"));
        QCOMPARE(options.Path, std::string("/srv/Новая папка"));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].Kind, TDialogKind::Folder);
        QCOMPARE(asked[0].StartPath, QStringLiteral("/srv/old"));
    }

    void goToFolderShowsTheFolderTheFieldShows()
    {
        TOptions options;
        Run(options, [&](TFrmOptions &d) {
            QTest::mouseClick(d.BtnOpen, Qt::LeftButton);
            d.SetDialogPath("/srv/Семья");
            QTest::mouseClick(d.BtnOpen, Qt::LeftButton);
        }, false);
        QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(QString::fromStdString(DefaultFolder())),
                                      QUrl::fromLocalFile(QStringLiteral("/srv/Семья"))}));
    }
};

QTEST_MAIN(OptionsFrmUiTest)
#include "OptionsFrmUiTest.moc"
