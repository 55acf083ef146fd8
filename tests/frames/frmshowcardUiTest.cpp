/*
 * Tests the card view frame, which ShowPerson fills with a person's thumbnail, a text of name,
 * birth date and comment, and a caption. WriteCard saves a real card with SavePerson, and
 * WriteJpeg writes a picture file, so each test works on files in a temporary storage. cleanup
 * clears the dialog handler that one test installs, so its counting handler does not carry into
 * later tests. A second ShowPerson call replaces everything the first one showed.
 */
#include "ui/Dialogs.h"
#include "common/TestFolder.h"
#include "frames/frmshowcard.h"
#include "store/CardStore.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

void WriteCard(const TTestFolder &folder, const std::string &identifier, const char *surname, const char *name,
               const char *birthday, const char *comment = "")
{
    // The card folder is made first, then the record is saved into it.
    folder.MakeCard(identifier);
    TPersonRecord record;
    record.Identifier = identifier;
    record.Surname = surname;
    record.Name = name;
    record.Birthday = birthday;
    record.Comment = comment;
    SavePerson(folder.Storage(), record);
}

void WriteJpeg(const std::string &path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // On failure, QVERIFY returns from this helper only.
    QVERIFY(image.save(QString::fromStdString(path), "JPEG"));
}

QPixmap Picture(const TPersonCard &frame)
{
    // ImgPhoto is a label; its pixmap is null when no picture was set.
    return frame.ImgPhoto->pixmap();
}

} // namespace

class TPersonCardUiTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetDialogHandler({}); }

    void showsThumbnailTextAndCaptionAndReplacesThemForTheNextCard()
    {
        TTestFolder folder;
        WriteCard(folder, "a", "Иванов", "Иван", "15.03.1950", "Учитель");
        WriteJpeg(folder.Storage() + "/a/photo_small.jpg", QSize(64, 32));
        WriteCard(folder, "b", "Петрова,Сидорова", "Анна", "00.00.0000");
        WriteJpeg(folder.Storage() + "/b/photo.jpg", QSize(300, 300));  // a photo, but no thumbnail

        TPersonCard frame;
        // Records every caption change, so the test can check that the signal carries the caption.
        QSignalSpy captions(&frame, &TPersonCard::CaptionChanged);
        QCOMPARE(frame.Mm->toPlainText(), QString());
        // Before SetStoragePath and ShowPerson, the frame shows no text and no picture.
        QVERIFY(Picture(frame).isNull());

        frame.SetStoragePath(folder.Storage());
        frame.ShowPerson("a");
        // Fitted into the 128 x 128 box with its proportions kept.
        QCOMPARE(Picture(frame).size(), QSize(128, 64));
        QCOMPARE(frame.Mm->toPlainText(), QStringLiteral("Иванов Иван\nДата рождения: 15.03.1950\nУчитель"));
        QCOMPARE(frame.Caption(), QStringLiteral("Иванов Иван 15.03.1950"));
        QCOMPARE(captions.last().at(0).toString(), frame.Caption());

        frame.ShowPerson("b");
        // Only the thumbnail file is used for the picture; photo.jpg alone shows nothing.
        QVERIFY(Picture(frame).isNull());
        // The unknown birth date adds no birth line and the empty comment adds nothing, leaving
        // the name and a line break.
        QCOMPARE(frame.Mm->toPlainText(), QStringLiteral("Сидорова (Петрова) Анна\n"));
        QCOMPARE(frame.Caption(), QStringLiteral("Сидорова (Петрова) Анна"));
    }

    void missingCardShowsTheBlankText()
    {
        TTestFolder folder;
        WriteCard(folder, "a", "Иванов", "Иван", "15.03.1950");
        WriteJpeg(folder.Storage() + "/a/photo_small.jpg", QSize(128, 128));
        TPersonCard frame;
        frame.SetStoragePath(folder.Storage());
        frame.ShowPerson("a");
        QVERIFY(!Picture(frame).isNull());

        // A card whose folder does not exist clears the picture, text and caption left from the
        // card before.
        frame.ShowPerson("gone");
        QVERIFY(Picture(frame).isNull());
        QCOMPARE(frame.Mm->toPlainText(), QString());
        QCOMPARE(frame.Caption(), QString());

        // An empty identifier names nobody: its caption says so.
        frame.ShowPerson("");
        QCOMPARE(frame.Caption(), QStringLiteral("Не известно"));
    }

    void undecodableThumbnailShowsAnEmptyPictureAndNoMessage()
    {
        TTestFolder folder;
        WriteCard(folder, "a", "Иванов", "Иван", "00.00.0000");
        // The file has the thumbnail's name but cannot be decoded as an image.
        TTestFolder::WriteBytes(folder.Storage() + "/a/photo_small.jpg", "\xFF\xD8\xFF\xE0 not really a picture");
        int messages = 0;
        // Counts any message the frame tries to show, answering each with a default answer.
        SetDialogHandler([&](const TDialogRequest &) {
            ++messages;
            return TDialogAnswer{};
        });
        TPersonCard frame;
        frame.SetStoragePath(folder.Storage());
        frame.ShowPerson("a");
        QVERIFY(Picture(frame).isNull());
        QCOMPARE(frame.Mm->toPlainText(), QStringLiteral("Иванов Иван\n"));
        // A thumbnail that fails to load leaves the picture empty and shows no message.
        QCOMPARE(messages, 0);
    }
};

QTEST_MAIN(TPersonCardUiTest)
#include "frmshowcardUiTest.moc"
