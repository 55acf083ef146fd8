/*
 * Drives a photo panel by mouse clicks as a user would, then checks the card folder's photo.jpg
 * and photo_small.jpg, the 128 x 128 picture shown and the cursor over it. init gives each test a
 * fresh card folder, a dialog recorder that answers and logs the open-file, error and question
 * dialogs, and a panel shown on screen. File URLs the panel opens are routed to OpenUrl and
 * collected in opened instead of reaching the desktop. cleanup destroys the panel before removing
 * the URL handler and the folders.
 */
#include "editor/Photo.h"
#include "editor/PhotoPanel.h"

#include "common/DialogRecorder.h"
#include "common/TestFolder.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

class PhotoPanelUiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestFolder> folder;
    std::unique_ptr<TDialogRecorder> dialogs;
    std::unique_ptr<TPhotoPanel> panel;
    std::string card;
    // Filled by OpenUrl, so a test can see which file a click on the picture would have opened.
    QList<QUrl> opened;  // what was handed to the desktop

    static QString Q(const std::string &s) { return QString::fromStdString(s); }
    // Writes a solid-colour image of the given size into the test folder, outside the card folder,
    // and returns its path for Insert to choose.
    std::string Picture(const std::string &name, QSize size, QColor colour, const char *format = "JPG") const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = folder->Path() + "/" + name;
        image.save(Q(path), format);
        return path;
    }
    // The recorder answers the panel's open-file dialog with source; an empty source stands for a
    // cancelled choice.
    void Insert(const std::string &source)
    {
        dialogs->ChosenPath = Q(source);
        QTest::mouseClick(panel->BtnPhotoInsert, Qt::LeftButton);
    }
    // Clicks the middle of the 128 x 128 picture.
    void ClickImage() { QTest::mouseClick(panel->ImgPhoto, Qt::LeftButton, {}, QPoint(64, 64)); }
    // The cursor tells whether a click would open something: a pointing hand while a thumbnail is
    // shown, a forbidden sign without one.
    Qt::CursorShape Cursor() const { return panel->ImgPhoto->cursor().shape(); }

public slots:
    // A slot because setUrlHandler calls its handler by the method name given there.
    void OpenUrl(const QUrl &url) { opened << url; }

private slots:
    void init()
    {
        folder = std::make_unique<TTestFolder>();
        card = folder->MakeCard("card");
        dialogs = std::make_unique<TDialogRecorder>();
        opened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "OpenUrl");
        panel = std::make_unique<TPhotoPanel>();
        panel->SetCardFolder(Q(card));
        panel->show();
    }
    void cleanup()
    {
        panel.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        dialogs.reset();
        folder.reset();
    }

    void insertShowsThePhotoAndWritesBothFiles()
    {
        QVERIFY(panel->ImgPhoto->Picture().isNull());
        // An empty card folder shows no picture and the forbidden cursor.
        QCOMPARE(Cursor(), Qt::ForbiddenCursor);

        Insert(Picture("first.jpg", {400, 200}, Qt::red));
        // Exactly one open-file dialog, with this title and the filter PhotoFileFilter gives.
        QCOMPARE(dialogs->Asked.size(), 1);
        QCOMPARE(dialogs->Asked[0].Kind, TDialogKind::OpenFile);
        QCOMPARE(dialogs->Asked[0].Title, QStringLiteral("Открыть файл изображения (фотографии)"));
        QCOMPARE(dialogs->Asked[0].Filter, PhotoFileFilter());
        QVERIFY(fs::exists(card + "/photo.jpg"));
        QVERIFY(fs::exists(card + "/photo_small.jpg"));
        // The shown picture is the whole square thumbnail, whatever the photo's shape.
        QCOMPARE(panel->ImgPhoto->Picture().size(), QSize(128, 128));
        QCOMPARE(Cursor(), Qt::PointingHandCursor);

        // A second photo replaces both files, and the square shows it.
        const std::string second = Picture("second.jpg", {50, 50}, Qt::blue);
        Insert(second);
        // A JPEG source is copied as it is, so photo.jpg now equals the second file.
        QCOMPARE(TTestFolder::ReadBytes(card + "/photo.jpg"), TTestFolder::ReadBytes(second));
        // A 50 x 50 picture fits the whole 128 x 128 square, so the point (100, 100) lies in the
        // photo and must be blue.
        const QColor shown = panel->ImgPhoto->Picture().pixelColor(100, 100);
        QVERIFY2(shown.blue() > 200 && shown.red() < 40, qPrintable(shown.name()));

        // The thumbnail the editor shows when the card is opened again.
        TPhotoPanel reopened;
        // A new panel reads the saved thumbnail, so the picture and cursor survive reopening the
        // card.
        reopened.SetCardFolder(Q(card));
        QCOMPARE(reopened.ImgPhoto->Picture().size(), QSize(128, 128));
        QCOMPARE(reopened.ImgPhoto->cursor().shape(), Qt::PointingHandCursor);
    }

    void brokenPhotoIsReportedAndTheOldOneStays()
    {
        Insert(Picture("good.jpg", {64, 64}, Qt::green));
        const std::string photo = TTestFolder::ReadBytes(card + "/photo.jpg");
        const std::string thumbnail = TTestFolder::ReadBytes(card + "/photo_small.jpg");
        const std::string good = TTestFolder::ReadBytes(folder->Path() + "/good.jpg");
        const std::string cut = folder->Path() + "/cut.jpg";
        // A JPEG cut to half its length, which the panel must refuse.
        TTestFolder::WriteBytes(cut, good.substr(0, good.size() / 2));
        dialogs->Asked.clear();

        Insert(cut);

        // Two dialogs: the open-file choice, then the error naming the refused file.
        QCOMPARE(dialogs->Asked.size(), 2);
        QCOMPARE(dialogs->Asked[1].Kind, TDialogKind::Error);
        QCOMPARE(dialogs->Asked[1].Title, QStringLiteral("Фамильное древо"));
        QVERIFY2(dialogs->Asked[1].Text.contains(Q(cut)), qPrintable(dialogs->Asked[1].Text));
        // The failed insert leaves both old files, the shown picture and the pointing cursor as
        // they were.
        QCOMPARE(TTestFolder::ReadBytes(card + "/photo.jpg"), photo);
        QCOMPARE(TTestFolder::ReadBytes(card + "/photo_small.jpg"), thumbnail);
        QVERIFY(!panel->ImgPhoto->Picture().isNull());
        QCOMPARE(Cursor(), Qt::PointingHandCursor);
    }

    void cancelledChoiceDoesNothing()
    {
        // One dialog is asked but no file is written; the card folder stays empty.
        Insert("");
        QCOMPARE(dialogs->Asked.size(), 1);
        QVERIFY(fs::is_empty(card));
    }

    void deleteAsksAndOnlyYesDeletes()
    {
        Insert(Picture("p.jpg", {30, 20}, Qt::red));
        dialogs->Asked.clear();

        // Answering No keeps the photo file and the shown picture.
        dialogs->AnswerYes = false;
        QTest::mouseClick(panel->BtnPhotoDelete, Qt::LeftButton);
        QCOMPARE(dialogs->Asked.size(), 1);
        QCOMPARE(dialogs->Asked[0].Kind, TDialogKind::Question);
        QCOMPARE(dialogs->Asked[0].Title, QStringLiteral("Фамильное древо"));
        QCOMPARE(dialogs->Asked[0].Text, QStringLiteral("Вы уверены, что хотите удалить фото?"));
        QVERIFY(fs::exists(card + "/photo.jpg"));
        QVERIFY(!panel->ImgPhoto->Picture().isNull());

        // Answering Yes removes both files and the picture, and the cursor turns forbidden again.
        dialogs->AnswerYes = true;
        QTest::mouseClick(panel->BtnPhotoDelete, Qt::LeftButton);
        QVERIFY(!fs::exists(card + "/photo.jpg"));
        QVERIFY(!fs::exists(card + "/photo_small.jpg"));
        QVERIFY(panel->ImgPhoto->Picture().isNull());
        QCOMPARE(Cursor(), Qt::ForbiddenCursor);
    }

    void photoWithoutThumbnailStillOpensButIsNotDeleted()
    {
        // Only photo.jpg is written, with no thumbnail, and the panel reads the folder again.
        TTestFolder::WriteBytes(card + "/photo.jpg", TTestFolder::ReadBytes(Picture("p.jpg", {8, 8}, Qt::red)));
        panel->SetCardFolder(Q(card));
        QVERIFY(panel->ImgPhoto->Picture().isNull());
        QCOMPARE(Cursor(), Qt::ForbiddenCursor);

        // The photo still opens on click although nothing is shown and the cursor is forbidden.
        ClickImage();
        QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(Q(card + "/photo.jpg"))}));

        dialogs->AnswerYes = true;
        // Without a thumbnail, deleting leaves photo.jpg in place even with Yes as the answer.
        QTest::mouseClick(panel->BtnPhotoDelete, Qt::LeftButton);
        QVERIFY(fs::exists(card + "/photo.jpg"));
    }

    void clickWithoutPhotoDoesNothing()
    {
        // With no photo, a click opens nothing and asks nothing.
        ClickImage();
        QVERIFY(opened.isEmpty());
        QVERIFY(dialogs->Asked.isEmpty());
    }
};

QTEST_MAIN(PhotoPanelUiTest)
#include "PhotoPanelUiTest.moc"
