// The editor's events tab as a user works it: an event with its place,
// participants and a citation with a scan, saved with the card, shown in the
// preview; and the birth date, one fact in two views.
#include "common/DialogRecorder.h"
#include "common/EditorFixture.h"
#include "editor/CardFrm.h"
#include "editor/EventDlg.h"
#include "editor/EventsPanel.h"
#include "frames/DateDlg.h"
#include "frames/frmshowcard.h"
#include "store/CardDetails.h"
#include "store/DateValue.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

namespace {

QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Finds the OK button by its object name "BtnOK", which the participant, citation and event
// dialogs here all use; findChild gives null when a dialog has no such child.
QPushButton *Ok(QDialog &dialog)
{
    return dialog.findChild<QPushButton *>(QStringLiteral("BtnOK"));
}

// Adds a participant through its dialog; linked to card when given.
void AddParticipant(TDlgEvent &event, const QString &role, const QString &name, const std::string &card = {})
{
    // The handler is armed before the click at the end that opens the participant dialog, and it
    // closes that dialog with OK so the participant lands in the event's list. With a card, the
    // role is set and the name comes from the card picker; without one, only the typed name is
    // used.
    WhenModal<TDlgParticipant>([=](TDlgParticipant &dialog) {
        dialog.CmbBxRole->setCurrentText(role);
        if (!card.empty()) {
            AnswerPicker(card, &TFrmViewer::BtnSelect);
            QTest::mouseClick(dialog.BtnCard, Qt::LeftButton);
            // The expected name is fixed, so a linked call passes only for card "G" as the baptism
            // test sets it up, whose surname and name give "Петров Пётр".
            QCOMPARE(dialog.EdtCard->text(), QStringLiteral("Петров Пётр"));
        } else {
            dialog.EdtName->setText(name);
        }
        QTest::mouseClick(Ok(dialog), Qt::LeftButton);
    });
    QTest::mouseClick(event.BtnParticipantAdd, Qt::LeftButton);
}

// Answers the next date dialog with a date typed as text.
void AnswerDate(const QString &typed)
{
    // Typing into the text field and pressing OK stands for a user entering the date by hand;
    // callers arm this just before the click or trigger that opens a date dialog.
    WhenModal<TDlgDate>([typed](TDlgDate &dialog) {
        dialog.EdtText->setText(typed);
        QTest::mouseClick(dialog.ButtonPanel1->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
}

// The text the citation dialog should compose from the archive, fond, inventory, file, leaf, verso
// tick and record fields filled in below; the verso tick gives the "об." after the leaf.
constexpr const char *Cipher = "ЦГИА СПб. Ф. 19. Оп. 124. Д. 1234. Л. 56 об. № 12.";

} // namespace

// QTEST_MAIN runs each private slot once as its own test function, and each builds its own
// TStorage.
class EventsUiTest : public QObject {
    Q_OBJECT
private slots:
    void baptismWithGodparentsAndACitation();
    void birthDateIsOneFact();
    void importLinesBecomeEvents();
};

void EventsUiTest::baptismWithGodparentsAndACitation()
{
    // Card X is the person edited; card G exists only to be picked as the linked godfather.
    TStorage s;
    s.Card("X", [](TPersonRecord &c) {
        c.Surname = "Иванов";
        c.Name = "Иван";
        c.Birthday = "12.01.1850";
    });
    s.Card("G", [](TPersonRecord &c) {
        c.Surname = "Петров";
        c.Name = "Пётр";
    });
    // Chosen from outside the storage (another test folder would move the options folder).
    const std::string outside = std::filesystem::path(s.Path()).parent_path().string() + "/scans";
    std::filesystem::create_directories(outside);
    const std::string scan = outside + "/metrika-56ob.jpg";
    TTestFolder::WriteBytes(scan, "JPEG");
    // The recorder answers the file dialog opened by the citation's scan button with the scan's
    // path.
    TDialogRecorder dialogs;
    dialogs.ChosenPath = Q(scan);

    TPersonRecord card = s.Load("X");
    QString copied;
    QStringList shownRows;
    // The lambda runs while the card editor is open; RunEditor's result must be true, and the
    // checks after it read what the editor saved.
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        form.PgCntrl->setCurrentWidget(form.TbShtEvents);
        // Dialogs nest: this handler arms the participant and citation handlers itself, each
        // before the click that opens its dialog, so every modal is answered in the order it
        // appears.
        WhenModal<TDlgEvent>([&](TDlgEvent &event) {
            event.CmbBxKind->setCurrentText(QStringLiteral("крещение"));
            event.EdtPlace->setText(QStringLiteral("с. Покровское, Тверской у."));
            AddParticipant(event, QStringLiteral("восприемник"), {}, "G");
            AddParticipant(event, QStringLiteral("восприемница"), QStringLiteral("Сидорова Анна"));
            WhenModal<TDlgCitation>([&](TDlgCitation &citation) {
                citation.CmbBxArchive->setCurrentText(QStringLiteral("ЦГИА СПб"));
                citation.EdtFond->setText(QStringLiteral("19"));
                citation.EdtInventory->setText(QStringLiteral("124"));
                citation.EdtFile->setText(QStringLiteral("1234"));
                citation.EdtLeaf->setText(QStringLiteral("56"));
                citation.ChckBxVerso->setChecked(true);
                citation.EdtRecord->setText(QStringLiteral("12"));
                QTest::mouseClick(citation.BtnScanAdd, Qt::LeftButton);
                // The clipboard is read right after the copy button and before OK closes the
                // citation dialog; it is compared with Cipher once the editor has closed.
                QTest::mouseClick(citation.BtnCopyCipher, Qt::LeftButton);
                copied = QApplication::clipboard()->text();
                QTest::mouseClick(Ok(citation), Qt::LeftButton);
            });
            QTest::mouseClick(event.BtnCitationAdd, Qt::LeftButton);
            QCOMPARE(event.LstParticipants->topLevelItemCount(), 2);
            QTest::mouseClick(Ok(event), Qt::LeftButton);
        });
        // Adding opens the event dialog answered above; the rows are read after it closes, column
        // 1 holding each event's kind.
        QTest::mouseClick(form.EventsPanel->BtnAdd, Qt::LeftButton);
        for (int i = 0; i < form.EventsPanel->LstEvents->topLevelItemCount(); ++i)
            shownRows << form.EventsPanel->LstEvents->topLevelItem(i)->text(1);
    }));
    QCOMPARE(copied, Q(Cipher));
    // Date order: the birth (the card's date) before the undated baptism.
    QCOMPARE(shownRows, (QStringList{QStringLiteral("рождение"), QStringLiteral("крещение")}));

    const TCardDetails details = ReadCardDetails(s.Path(), "X");
    QCOMPARE(details.Events.size(), std::size_t(1));  // the bare birth stays in person.ini
    const TEvent &baptism = details.Events.front();
    QCOMPARE(baptism.Kind, TEventKind::Baptism);
    QCOMPARE(Q(baptism.Place), QStringLiteral("с. Покровское, Тверской у."));
    QCOMPARE(baptism.Participants.size(), std::size_t(2));
    // A participant picked from a card keeps both the card id and the name taken from it, while
    // the typed godmother keeps an empty card and her role.
    QCOMPARE(baptism.Participants[0].Card, std::string("G"));
    QCOMPARE(Q(baptism.Participants[0].Name), QStringLiteral("Петров Пётр"));
    QCOMPARE(baptism.Participants[1].Card, std::string());
    QCOMPARE(Q(baptism.Participants[1].Role), QStringLiteral("восприемница"));
    QCOMPARE(baptism.Citations.size(), std::size_t(1));
    QCOMPARE(Q(CitationText(details, baptism.Citations.front())), Q(Cipher));
    // The scan is recorded by file name only, and its bytes are copied into the card's own
    // documents folder.
    QCOMPARE(baptism.Citations.front().Scans, std::vector<std::string>{"metrika-56ob.jpg"});
    QCOMPARE(TTestFolder::ReadBytes(s.Folder("X") + "/documents/metrika-56ob.jpg"), std::string("JPEG"));
    // Saving events leaves the card's birthday as it was.
    QCOMPARE(s.Load("X").Birthday, std::string("12.01.1850"));

    // The preview is built from the saved storage, so this checks what was written: the baptism
    // line with its place and participants in order, then the citation on an indented source line.
    TPersonCard preview;
    preview.SetStoragePath(s.Path());
    preview.ShowPerson("X");
    const QString text = preview.Mm->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Крещение: с. Покровское, Тверской у.; восприемник: Петров Пётр; "
                                          "восприемница: Сидорова Анна\n    Источник: ")
                           + Q(Cipher)),
             qPrintable(text));
}

// The birth date edited on the main page shows in the birth event, and the
// other way round; the card keeps it in person.ini alone.
void EventsUiTest::birthDateIsOneFact()
{
    TStorage s;
    s.Card("X", [](TPersonRecord &c) { c.Surname = "Иванов"; });
    TPersonRecord card = s.Load("X");
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // A card without a birthday shows no events at all; the birth event exists only through
        // the card's date.
        QCOMPARE(form.EventsPanel->LstEvents->topLevelItemCount(), 0);
        AnswerDate(QStringLiteral("12 янв. 1850"));
        // The birthday button opens the date dialog answered just above; afterwards the birth
        // event appears, its date column showing the same text as the birthday field.
        form.EdtBirthdayButton->trigger();
        QCOMPARE(form.EventsPanel->LstEvents->topLevelItemCount(), 1);
        QCOMPARE(form.EventsPanel->LstEvents->topLevelItem(0)->text(0), form.EdtBirthday->text());

        // The birth event's date, changed in its dialog, is the card's.
        WhenModal<TDlgEvent>([](TDlgEvent &event) {
            // The date typed as "12 янв. 1850" comes back in the card's day.month.year form.
            QCOMPARE(event.EdtDate->text(), QStringLiteral("12.01.1850"));
            AnswerDate(QStringLiteral("около 1849"));
            QTest::mouseClick(event.BtnDate, Qt::LeftButton);
            event.EdtPlace->setText(QStringLiteral("Тверь"));
            QTest::mouseClick(Ok(event), Qt::LeftButton);
        });
        // Editing row 0, the birth, opens the dialog answered above; the date changed there shows
        // at once in the birthday field.
        form.EventsPanel->EditEvent(0);
        QCOMPARE(form.EdtBirthday->text(), QStringLiteral("около 1849"));

        // A death in the events ticks the card's death.
        QVERIFY(!form.ChckBxObit->isChecked());
        // Choosing the death kind and giving a date is enough to tick the card's death box and
        // fill its death date, shown as "1901 год".
        WhenModal<TDlgEvent>([](TDlgEvent &event) {
            event.CmbBxKind->setCurrentText(QStringLiteral("смерть"));
            AnswerDate(QStringLiteral("1901"));
            QTest::mouseClick(event.BtnDate, Qt::LeftButton);
            event.EdtCause->setText(QStringLiteral("чахотка"));
            QTest::mouseClick(Ok(event), Qt::LeftButton);
        });
        QTest::mouseClick(form.EventsPanel->BtnAdd, Qt::LeftButton);
        QVERIFY(form.ChckBxObit->isChecked());
        QCOMPARE(form.EdtObit->text(), QStringLiteral("1901 год"));
    }));
    const TPersonRecord saved = s.Load("X");
    // A date known only by its year is stored with zero day and month, and "около" becomes the ABT
    // qualifier.
    QCOMPARE(FormatDateValue(BirthValue(saved)), std::string("ABT 00.00.1849"));
    QCOMPARE(saved.Obit, std::string("00.00.1901"));
    const TCardDetails details = ReadCardDetails(s.Path(), "X");
    // The birth for its place, the death for its cause; their dates are the card's.
    QCOMPARE(details.Events.size(), std::size_t(2));
    // The details keep the birth for its place and the death for its cause, in that order.
    QCOMPARE(details.Events.front().Kind, TEventKind::Birth);
    QCOMPARE(Q(details.Events.front().Place), QStringLiteral("Тверь"));
    QCOMPARE(details.Events.back().Kind, TEventKind::Death);
    QCOMPARE(Q(details.Events.back().Cause), QStringLiteral("чахотка"));
}

// The button of the events tab turns the import's lines of the biography
// into events; what it cannot read stays, and both are saved with the card.
void EventsUiTest::importLinesBecomeEvents()
{
    TStorage s;
    s.Card("X", [](TPersonRecord &c) { c.Surname = "Иванов"; });
    // The biography holds the user's own text and an import block between two marker lines: one
    // line the parser can read and one it cannot.
    TTestFolder::WriteBytes(s.Folder("X") + "/biography.txt",
                            "Свой текст.\r\n===== Из GEDCOM =====\r\nКрещение, место: Тверь\r\n"
                            "Непонятное: строка\r\n===== конец сведений из GEDCOM =====\r\n");
    TPersonRecord card = s.Load("X");
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // The parse button makes the readable line an event, its place in column 2.
        QTest::mouseClick(form.EventsPanel->BtnParse, Qt::LeftButton);
        QCOMPARE(form.EventsPanel->LstEvents->topLevelItemCount(), 1);
        QCOMPARE(form.EventsPanel->LstEvents->topLevelItem(0)->text(2), QStringLiteral("Тверь"));
    }));
    // Only the parsed line leaves the biography; the user's text, the unreadable line and both
    // markers stay, CRLF line ends included.
    QCOMPARE(Q(s.Bytes("X", "biography.txt")),
             QStringLiteral("Свой текст.\r\n===== Из GEDCOM =====\r\nНепонятное: строка\r\n"
                            "===== конец сведений из GEDCOM =====\r\n"));
    // The event made from the line is saved with the card's details.
    QCOMPARE(ReadCardDetails(s.Path(), "X").Events.size(), std::size_t(1));
}

QTEST_MAIN(EventsUiTest)
#include "EventsUiTest.moc"
