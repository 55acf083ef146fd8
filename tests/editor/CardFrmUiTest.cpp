/*
 * Drives the card editor window as a user would and checks what reaches the disk. Each test builds
 * a storage folder with TStorage, schedules its actions on the modal TFrmCard with WhenModal
 * (directly or through RunEditor), and then calls EditCard or NewCard, which block in the window's
 * event loop until the scheduled action closes it. A TDialogRecorder answers and records message
 * boxes and file choosers, and AnswerPicker answers the person picker. Cards are mostly written by
 * hand with LF line ends, so a card the editor rewrites can be told from one it leaves alone by
 * comparing bytes. The recorder, its Choices and the WhenModal call must be in place before the
 * blocking call, because nothing runs in the test body until the window closes.
 */
#include "editor/CardFrm.h"

#include "common/DialogRecorder.h"
#include "common/EditorFixture.h"
#include "editor/Documents.h"
#include "editor/Photo.h"
#include "editor/PhotoPanel.h"
#include "frames/DateDlg.h"
#include "store/DateValue.h"
#include "frames/PersonList.h"
#include "app/ViewerFrm.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/Clock.h"
#include "store/ListText.h"
#include "store/StoreError.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// Reads the bytes as UTF-8, so Cyrillic card fields compare against QStringLiteral texts.
QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Compares list fields entry by entry, so a trailing line break after the last entry makes no
// difference. Example: "C1\r\nC2\r\n" and "C1\r\nC2" both give {"C1", "C2"}.
std::vector<std::string> Entries(const std::string &list)
{
    return SplitList(list);
}

// A family around the card X, every file written by hand with LF line ends,
// so that a card the editor writes can be told from one it leaves alone.
void WriteFamily(const TStorage &s)
{
    // HandWritten stores these UTF-8 literals in Windows-1251. F and M list X as a child and S
    // lists X as a spouse. C1 and C2 name X as their father, so every link is present on both
    // sides.
    s.HandWritten("F", "[Main]\nName=Фёдор\nSex=1\n\n[Children]\nChild0=X\n");
    s.HandWritten("M", "[Main]\nName=Мария\nSex=2\n\n[Children]\nChild0=X\n");
    s.HandWritten("S", "[Main]\nName=Софья\nSex=2\n\n[Spouses]\nSpouse0=X\n");
    s.HandWritten("C1", "[Main]\nName=Первый\nFather=X\n");
    s.HandWritten("C2", "[Main]\nName=Вторая\nFather=X\n");
    // The card the tests open. Its list sections number their keys from 0 (Spouse0, Child0,
    // Child1), in the same layout as the relatives' cards.
    s.HandWritten("X", "[Main]\nName=Иван\nSurname=Иванов\nSex=1\nFather=F\nMother=M\n\n"
                       "[Spouses]\nSpouse0=S\n\n[Children]\nChild0=C1\nChild1=C2\n");
}

// Holds only X's relatives, without X, so a snapshot of them shows whether saving X wrote any
// other card.
const std::vector<std::string> Family = {"F", "M", "S", "C1", "C2"};

// Returns the raw bytes of each card's person.ini, in the order of ids. Two snapshots are equal
// only if no card changed at all, down to its line ends and encoding.
std::vector<std::string> Snapshot(const TStorage &s, const std::vector<std::string> &ids)
{
    std::vector<std::string> bytes;
    for (const std::string &id : ids)
        bytes.push_back(s.Bytes(id));
    return bytes;
}

// Moves the focus in by mouse, selects all and presses Delete, so the typed text replaces the old
// folder name instead of extending it. An empty text leaves the field empty.
void SetFolderField(TFrmCard &form, const QString &text)
{
    form.EdtPersonID->setFocus(Qt::MouseFocusReason);
    form.EdtPersonID->selectAll();
    QTest::keyClick(form.EdtPersonID, Qt::Key_Delete);
    TypeText(form.EdtPersonID, text);
}

// Picks a date in the date dialog opened by the field's button.
void ChooseDate(QAction *button, int year, int month, int day)
{
    // Schedules the answer before the trigger, because the trigger opens the modal dialog and
    // returns only after it closes. month is the combo index and 0 means no month or day. Traced
    // from the tests: (1951, 3, 0) stores 00.03.1951 and shows "Март 1951 года", while (1950, 3,
    // 15) stores 15.03.1950.
    WhenModal<TDlgDate>([=](TDlgDate &dialog) {
        dialog.EdtYear->setValue(year);
        dialog.CmbBxMonth->setCurrentIndex(month);
        dialog.EdtDay->setValue(day);
        QTest::mouseClick(dialog.ButtonPanel1->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    button->trigger();
}

// Returns the texts the list shows, in row order: the people's names rather than their folder
// identifiers.
QStringList ListTexts(const TFrmPersonList *list)
{
    QStringList texts;
    for (int i = 0; i < list->LstBxPersons->count(); ++i)
        texts << list->LstBxPersons->item(i)->text();
    return texts;
}

} // namespace

// QtTest runs each private slot as one test case. A slot ending in _data fills the rows for the
// slot of the same name without that ending, and QFETCH reads the current row's columns.
class CardFrmUiTest : public QObject {
    Q_OBJECT
private slots:
    void UnchangedCardWritesOnlyItself();
    void CancelWritesNothing();
    void LeavingWithChangesAsks_data();
    void LeavingWithChangesAsks();
    void ChangedLinksWriteTheirCards();
    void RelatedCardsAreWrittenFirst();
    void BiographyThatCannotBeWritten();
    void FolderGoneWhileOpen();
    void RenameByTemplateMovesFolderAndRelinks();
    void TemplateWaitsForOkAfterBirthDateAndSex();
    void FailedRename_data();
    void FailedRename();
    void LetterCaseOfFolderName_data();
    void LetterCaseOfFolderName();
    void BlankFolderNameKeepsFolder_data();
    void BlankFolderNameKeepsFolder();
    void SexOutsideKnownCodesSurvives();
    void NamesMemoRoundTrip();
    void NamesMemoEmptyAndOneEmptyLine();
    void OkWhileNamesMemoOpenTakesItsLines_data();
    void OkWhileNamesMemoOpenTakesItsLines();
    void DeathDateCheckBox();
    void DatesAsTheRecordsWriteThem();
    void OriginalDatesOfAnEarlierImportAreTakenUpOnSave();
    void SiblingsFromBothParents();
    void BiographyFile();
    void CommentStaysOnOneLine();
    void NewCardWithinTheSameSecondFails();
    void NewCardTakesTheNextSecond();
    void NewCardCancelledLeavesNoFolder_data();
    void NewCardCancelledLeavesNoFolder();
    void ChangedOnDiskWhileOpen_data();
    void ChangedOnDiskWhileOpen();
    void UntouchedBiographyChangedOnDiskAsksNothing();
    void EnterInAOneLineFieldDoesNotClose();
    void OwnCardCannotBeItsOwnRelative_data();
    void OwnCardCannotBeItsOwnRelative();
    void StatusBarShowsHints();
    void ParentButtons();
    void NamesProposedFromTheFather();
    void ChoosersOpenFromTheKeyboard_data();
    void ChoosersOpenFromTheKeyboard();
    void DatesAreTyped_data();
    void DatesAreTyped();
    void LongTextsShowTheirBeginning();
    void UserAddsCardWithFamily();
    void PhotoAndDocumentsActInTheOpenedFolder_data();
    void PhotoAndDocumentsActInTheOpenedFolder();
    void CharactersTheCodePageLacksAreAskedAbout();
};

void CardFrmUiTest::UnchangedCardWritesOnlyItself()
{
    TStorage s;
    TDialogRecorder messages;
    WriteFamily(s);
    std::vector<std::string> before = Snapshot(s, Family);
    // Taken before the editor opens, so that the card's own rewrite can be proved below. The
    // hand-written LF text differs from the form the program writes.
    std::string ownBefore = s.Bytes("X");
    TPersonRecord card = s.Load("X");
    // The editor changes card in place, so an untouched copy is kept for comparison.
    const TPersonRecord opened = card;

    bool shown = false;
    // The action is empty: the window is left with OK, and nothing is changed in it.
    QVERIFY(RunEditor(s.Path(), card, [](TFrmCard &) {}, true, &shown));
    QVERIFY(shown);
    // The lists come back from the editor without a line break after the last entry.
    QCOMPARE(Entries(card.Children), Entries(opened.Children));
    QCOMPARE(Entries(card.Spouses), Entries(opened.Spouses));
    // Copying the lists back lets the whole-record comparison below check every other field
    // exactly.
    card.Children = opened.Children;
    card.Spouses = opened.Spouses;
    QCOMPARE(card, opened);
    QVERIFY(s.Bytes("X") != ownBefore);  // written again, in the program's own form
    QCOMPARE(s.Load("X"), opened);
    QVERIFY(Snapshot(s, Family) == before);
    QVERIFY(!std::filesystem::exists(s.Folder("X") + "/biography.txt"));
    QVERIFY(messages.Asked.isEmpty());
}

void CardFrmUiTest::CancelWritesNothing()
{
    // Renaming by template is switched on, so a save would also move the folder. After Cancel,
    // every card, X included, must keep its bytes.
    TStorage s(true);
    TDialogRecorder messages;
    messages.Choices = {1};  // «Нет»: leave without saving
    WriteFamily(s);
    std::vector<std::string> ids = Family;
    ids.push_back("X");
    std::vector<std::string> before = Snapshot(s, ids);
    TPersonRecord card = s.Load("X");
    const TPersonRecord opened = card;

    // The action changes the name, the father, the children and the biography, and then leaves
    // with Cancel. The one question it raises is answered with the queued «Нет».
    bool ok = RunEditor(
        s.Path(), card,
        [](TFrmCard &form) {
            form.SetName("Пётр");
            form.SetFather("");
            form.PrsnLstChildren->ClearPersons();
            form.MmBiography->setPlainText(QStringLiteral("текст"));
        },
        false);
    QVERIFY(!ok);
    QCOMPARE(card, opened);
    QVERIFY(Snapshot(s, ids) == before);
    QVERIFY(!std::filesystem::exists(s.Folder("X") + "/biography.txt"));
    QCOMPARE(messages.Asked.size(), 1);
}

void CardFrmUiTest::LeavingWithChangesAsks_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("leave");
    // The answers index the choices «Да», «Нет», «Отмена» checked below: 0 saves, 1 leaves without
    // saving.
    QTest::addColumn<int>("answer");  // -1: nothing is to be asked
    QTest::addColumn<bool>("saved");
    QTest::newRow("nothing changed, Esc") << "" << "esc" << -1 << false;
    QTest::newRow("nothing changed, close") << "" << "close" << -1 << false;
    // Moving the focus into the names and out again opens and closes the names memo without
    // changing anything, and that must not count as an edit.
    QTest::newRow("nothing but the focus moved through the names") << "visit names" << "cancel" << -1 << false;
    QTest::newRow("name typed, Esc, Да") << "name" << "esc" << 0 << true;
    QTest::newRow("name typed, Cancel, Нет") << "name" << "cancel" << 1 << false;
    QTest::newRow("comment typed, close, Да") << "comment" << "close" << 0 << true;
    QTest::newRow("death date typed, Cancel, Да") << "obit" << "cancel" << 0 << true;
    QTest::newRow("biography typed, Esc, Нет") << "biography" << "esc" << 1 << false;
    QTest::newRow("folder typed, Cancel, Да") << "folder" << "cancel" << 0 << true;
}

void CardFrmUiTest::LeavingWithChangesAsks()
{
    QFETCH(QString, change);
    QFETCH(QString, leave);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    TStorage s;
    TDialogRecorder messages;
    s.HandWritten("X", "[Main]\nName=Иван\nSurname=Иванов\nSex=1\nComment=старый\n");
    const std::string before = s.Bytes("X");
    TPersonRecord card = s.Load("X");
    // Records whether the first answer, «Отмена», kept the window open. It is read only in rows
    // that expect a question.
    bool stillOpenAfterOtmena = false;
    WhenModal<TFrmCard>([&](TFrmCard &form) {
        Activate(form);
        // Focusing the name field opens the names memo over it. The typed line break and second
        // name add an entry to the memo. Moving the focus on to the surname takes the memo's lines
        // back into the name, which is then stored as "Иван,Иоанн".
        if (change == QStringLiteral("name") || change == QStringLiteral("visit names")) {
            form.EdtName->setFocus(Qt::TabFocusReason);
            if (change == QStringLiteral("name"))
                TypeText(form.MmNames, QStringLiteral("\nИоанн"));
            form.EdtSurname->setFocus(Qt::TabFocusReason);
        } else if (change == QStringLiteral("comment")) {
            form.MmComment->setFocus(Qt::TabFocusReason);
            // The cursor is moved to the end so that the typed words extend the existing comment
            // "старый" instead of being typed in front of it.
            form.MmComment->moveCursor(QTextCursor::End);
            TypeText(form.MmComment, QStringLiteral(" и новый"));
        } else if (change == QStringLiteral("obit")) {
            // Ticking the box makes the death date field editable, and the year is then typed into
            // it.
            form.ChckBxObit->click();
            TypeText(form.EdtObit, QStringLiteral("1950"));
        } else if (change == QStringLiteral("biography")) {
            TypeText(form.MmBiography, QStringLiteral("Родился."));
        } else if (change == QStringLiteral("folder")) {
            SetFolderField(form, QStringLiteral("Иванов"));
        }
        // «Отмена» first: the window stays open, with what was typed.
        auto leaveOnce = [&] {
            if (leave == QStringLiteral("esc"))
                QTest::keyClick(&form, Qt::Key_Escape);
            else if (leave == QStringLiteral("close"))
                form.close();
            else
                form.BtnCancel->click();
        };
        // Whenever a question is expected, it is first answered with 2 («Отмена»), which must
        // leave the window open. The leave is then repeated with the row's own answer, so two
        // questions are recorded.
        if (answer >= 0) {
            messages.Choices = {2};
            leaveOnce();
            stillOpenAfterOtmena = form.isVisible();
        }
        messages.Choices = {answer};
        leaveOnce();
    });
    // Blocks until the scheduled action has closed the window. It returns whether the card was
    // saved, so it must match the row's saved column.
    const bool ok = EditCard(s.Path(), card, PickPerson);
    QCOMPARE(ok, saved);
    if (answer < 0) {
        QVERIFY(messages.Asked.isEmpty());
    } else {
        QVERIFY(stillOpenAfterOtmena);
        QCOMPARE(messages.Asked.size(), 2);
        // Both questions, the one cancelled and the one answered, must have the same text and the
        // same three choices.
        for (const TDialogRequest &asked : messages.Asked) {
            QCOMPARE(asked.Text, QStringLiteral("Сохранить изменения?"));
            QCOMPARE(asked.Choices, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")}));
        }
    }
    // With no save, the card keeps its hand-written bytes and no biography file appears, even in
    // rows where the biography was typed.
    if (!saved) {
        QCOMPARE(s.Bytes("X"), before);
        QVERIFY(!std::filesystem::exists(s.Folder("X") + "/biography.txt"));
    } else if (change == QStringLiteral("name")) {
        QCOMPARE(s.Load("X").Name, std::string("Иван,Иоанн"));
    } else if (change == QStringLiteral("comment")) {
        QCOMPARE(QString::fromStdString(s.Load("X").Comment), QStringLiteral("старый и новый"));
    } else if (change == QStringLiteral("folder")) {
        // A folder name typed and saved with «Да» renames the card's folder to that name.
        QVERIFY(s.Exists("Иванов"));
    } else {
        // For the death date row only a rewrite is checked; the stored date format is checked
        // elsewhere.
        QVERIFY(s.Bytes("X") != before);
    }
}

void CardFrmUiTest::ChangedLinksWriteTheirCards()
{
    TStorage s;
    WriteFamily(s);
    // D already has a child Z, so the new link shows where X is put in an existing list.
    s.HandWritten("D", "[Main]\nName=Дмитрий\nSex=1\n\n[Children]\nChild0=Z\n");
    s.HandWritten("C3", "[Main]\nName=Третий\n");
    std::string motherBefore = s.Bytes("M");
    std::string spouseBefore = s.Bytes("S");
    TPersonRecord card = s.Load("X");

    QVERIFY(RunEditor(s.Path(), card, [](TFrmCard &form) {
        // The action changes the father, removes the first child (C1) and adds C3. The mother and
        // the spouses are left as they are.
        form.SetFather("D");
        form.PrsnLstChildren->RemovePerson(0);  // C1
        form.PrsnLstChildren->AddPerson("C3");
    }));

    // The old father loses the card, the new one gets it at the end of his list.
    QVERIFY(Entries(s.Load("F").Children).empty());
    QCOMPARE(Entries(s.Load("D").Children), (std::vector<std::string>{"Z", "X"}));
    // The children list changed: every old child is cleared, every new one set.
    QCOMPARE(s.Load("C1").Father, std::string());
    QCOMPARE(s.Load("C2").Father, std::string("X"));
    QCOMPARE(s.Load("C3").Father, std::string("X"));
    // Unchanged mother and spouses: their cards are not touched.
    QCOMPARE(s.Bytes("M"), motherBefore);
    QCOMPARE(s.Bytes("S"), spouseBefore);
    QCOMPARE(s.Load("X").Father, std::string("D"));
    QCOMPARE(Entries(s.Load("X").Children), (std::vector<std::string>{"C2", "C3"}));
}

void CardFrmUiTest::RelatedCardsAreWrittenFirst()
{
    TStorage s;
    // D has only a sex, so becoming X's father is its one change.
    s.HandWritten("D", "[Main]\nSex=1\n");
    s.HandWritten("X", "[Main]\nName=Иван\nSex=1\n");
    s.HandWritten("C", "[Main]\nName=Коля\n");
    TPersonRecord card = s.Load("X");

    // The store error of the child's step reaches the caller through EditCard, and
    // QVERIFY_THROWS_EXCEPTION expects exactly that.
    QVERIFY_THROWS_EXCEPTION(TStoreError, RunEditor(s.Path(), card, [&](TFrmCard &form) {
        form.SetFather("D");
        form.PrsnLstChildren->AddPerson("C");
        form.MmBiography->setPlainText(QStringLiteral("текст"));
        // The modified flag is set by hand, because the biography is written only when its
        // document is marked modified (BiographyFile shows that an unmodified biography is not
        // written).
        form.MmBiography->document()->setModified(true);
        // Behind the program's back the child's card becomes unreadable: its link step fails.
        std::filesystem::remove(s.Folder("C") + "/person.ini");
        // A folder where C's person.ini should be makes the card unreadable and unwritable, so the
        // link step for the child fails.
        std::filesystem::create_directories(s.Folder("C") + "/person.ini");
    }));
    // The father's step came before the children's and stays done. The card
    // itself comes last and is saved all the same, with its biography: the
    // user's edits are not lost to another card's failure.
    QCOMPARE(Entries(s.Load("D").Children), std::vector<std::string>{"X"});
    QCOMPARE(s.Load("X").Father, std::string("D"));
    QCOMPARE(Entries(s.Load("X").Children), std::vector<std::string>{"C"});
    QCOMPARE(s.Bytes("X", "biography.txt"), std::string("текст"));
    // The caller's record holds the saved card even though the call ended with an exception.
    QCOMPARE(card.Father, std::string("D"));
}

void CardFrmUiTest::BiographyThatCannotBeWritten()
{
    TStorage s;
    s.Card("X");
    // Something that is no file stands where the biography goes.
    std::filesystem::create_directories(s.Folder("X") + "/biography.txt");
    TPersonRecord card = s.Load("X");

    // The comment and the biography are both changed. The failure of the biography must keep the
    // comment from reaching person.ini as well.
    QVERIFY_THROWS_EXCEPTION(TStoreError, RunEditor(s.Path(), card, [](TFrmCard &form) {
        form.MmComment->setPlainText(QStringLiteral("записано"));
        form.MmBiography->setPlainText(QStringLiteral("текст"));
        form.MmBiography->document()->setModified(true);
    }));
    // A save is all or nothing: person.ini is not written either, and the
    // caller's record stays the card as it is.
    QCOMPARE(s.Load("X").Comment, std::string());
    QCOMPARE(card.Comment, std::string());
    // The failed save removes nothing: the folder standing in for the biography is still there.
    QVERIFY(std::filesystem::is_directory(s.Folder("X") + "/biography.txt"));
}

void CardFrmUiTest::FolderGoneWhileOpen()
{
    // The card's folder is deleted behind the program's back while the
    // editor is open: OK makes it again and saves the edits into it.
    TStorage s;
    TDialogRecorder messages;
    // Every question the editor asks here gets 0, which is «Мою версию» in the changed-on-disk
    // question of ChangedOnDiskWhileOpen. The number of questions is not checked.
    messages.Choices = {0, 0};  // keep my version, both times
    WriteFamily(s);
    TPersonRecord card = s.Load("X");
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // The card folder is deleted only after the window has opened and read it, so only the
        // editor's own values remain.
        std::filesystem::remove_all(s.Folder("X"));
        form.MmComment->setPlainText(QStringLiteral("сохранено"));
        form.SetFather("");
    }));
    QCOMPARE(s.Load("X").Comment, std::string("сохранено"));
    // The mother was never changed in the window, so it comes from the values the editor held. The
    // deleted file could not supply it.
    QCOMPARE(s.Load("X").Mother, std::string("M"));
    // F's folder is still there, so clearing the father still removes X from F's children.
    QVERIFY(s.Load("F").Children.empty());

    // With the whole storage gone nothing can be saved: that is an error, and
    // no related card is written.
    card = s.Load("X");
    const std::string motherBefore = s.Bytes("M");
    QVERIFY_THROWS_EXCEPTION(TStoreError, RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // Moving the whole storage folder away takes every card folder with it, so nothing can be
        // saved.
        std::filesystem::rename(s.Path(), s.Path() + "-away");
        form.SetMother("");
    }));
    // The folder is moved back before the checks, which read from the original path.
    std::filesystem::rename(s.Path() + "-away", s.Path());
    // The mother was cleared in the window, yet her card was not written, because the error stops
    // the save before any related card.
    QCOMPARE(s.Bytes("M"), motherBefore);
    QCOMPARE(s.Load("X").Mother, std::string("M"));
}

void CardFrmUiTest::RenameByTemplateMovesFolderAndRelinks()
{
    TStorage s(true);
    TDialogRecorder messages;
    // In F's list, X sits between A and B, which shows where a renamed link ends up.
    s.HandWritten("F", "[Main]\nSex=1\n\n[Children]\nChild0=A\nChild1=240101-000000\nChild2=B\n");
    s.HandWritten("C", "[Main]\nFather=240101-000000\n");
    s.HandWritten("S", "[Main]\nSex=2\n\n[Spouses]\nSpouse0=240101-000000\n");
    s.HandWritten("240101-000000", "[Main]\nName=Иван\nSurname=Иванов\nPatronymic=Иванович\n"
                                   "Birthday=00.00.1950\nSex=1\nFather=F\n\n[Spouses]\nSpouse0=S\n\n"
                                   "[Children]\nChild0=C\n");
    // A biography and a documents folder with a file inside show that the rename moves the whole
    // folder, not only person.ini.
    TTestFolder::WriteBytes(s.Folder("240101-000000") + "/biography.txt", "bio");
    std::filesystem::create_directories(s.Folder("240101-000000") + "/documents");
    TTestFolder::WriteBytes(s.Folder("240101-000000") + "/documents/letter.txt", "letter");
    TPersonRecord card = s.Load("240101-000000");

    QString fieldWhileOpen;
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // While renaming by template is on, the folder field is read-only, and the name is derived
        // only when OK is pressed.
        QVERIFY(form.EdtPersonID->isReadOnly());
        fieldWhileOpen = form.EdtPersonID->text();
    }));

    // Loading never changes the folder field; OK applies the template.
    QCOMPARE(fieldWhileOpen, QStringLiteral("240101-000000"));
    const std::string renamed = "Иванов Иван Иванович 1950 год";
    // EditCard gives the caller the new folder name through card.Identifier.
    QCOMPARE(card.Identifier, renamed);
    QVERIFY(!s.Exists("240101-000000"));
    QVERIFY(s.Exists(renamed));
    QCOMPARE(s.Bytes(renamed, "biography.txt"), std::string("bio"));
    QCOMPARE(s.Bytes(renamed, "documents/letter.txt"), std::string("letter"));
    QCOMPARE(s.Load(renamed).Name, std::string("Иван"));
    // Every card named in the card's own fields follows the new name.
    QCOMPARE(Entries(s.Load("F").Children), (std::vector<std::string>{"A", "B", renamed}));
    QCOMPARE(s.Load("C").Father, renamed);
    QCOMPARE(Entries(s.Load("S").Spouses), std::vector<std::string>{renamed});
    QVERIFY(messages.Asked.isEmpty());
}

void CardFrmUiTest::TemplateWaitsForOkAfterBirthDateAndSex()
{
    // With this template, the folder name is the surname, the birth date as the field shows it,
    // the death date as shown, and the word for the sex, in that order, as the compared strings
    // below show.
    TStorage s(true, "%SN %B %O %SX");
    s.Card("old", [](TPersonRecord &c) {
        c.Surname = "Петров";
        c.Birthday = "00.00.1950";
        // Sex 0 is the initial code here. CmbBxSex index 1 gives "Мужской" and index 2 gives
        // "Женский" in the derived names.
        c.Sex = 0;
    });
    TPersonRecord card = s.Load("old");

    QString afterBirth, afterSex, afterObit;
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        ChooseDate(form.EdtBirthdayButton, 1951, 3, 0);
        QCOMPARE(form.EdtBirthday->text(), QStringLiteral("Март 1951 года"));
        afterBirth = form.EdtPersonID->text();
        // Changing the sex, like choosing the birth date, leaves the folder field as it is; both
        // reads must still give "old".
        form.CmbBxSex->setCurrentIndex(1);
        afterSex = form.EdtPersonID->text();
        // A death date re-derives at once, with every value held so far.
        form.ChckBxObit->setChecked(true);
        ChooseDate(form.EdtObitButton, 1990, 0, 0);
        afterObit = form.EdtPersonID->text();
        // The last sex change is made after the derived name was read. The name derived on OK must
        // use it ("Женский"), not the one shown earlier.
        form.CmbBxSex->setCurrentIndex(2);
    }));
    QCOMPARE(afterBirth, QStringLiteral("old"));
    QCOMPARE(afterSex, QStringLiteral("old"));
    QCOMPARE(afterObit, QStringLiteral("Петров Март 1951 года 1990 год Мужской"));
    QCOMPARE(card.Identifier, std::string("Петров Март 1951 года 1990 год Женский"));
    QVERIFY(s.Exists(card.Identifier));
    // The birth date chosen with no day is stored with 00 for the day.
    QCOMPARE(s.Load(card.Identifier).Birthday, std::string("00.03.1951"));
}

void CardFrmUiTest::FailedRename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pasted");
    QTest::newRow("name taken") << "Занято" << false;
    // Links find cards without regard to the case of Latin letters.
    QTest::newRow("name taken in other letters") << "TAKEN" << false;
    QTest::newRow("not a single name") << "a/b" << false;
    QTest::newRow("parent folder") << ".." << false;
    // A line copied with its line break: a link to such a folder could not be
    // written as one line of a list.
    QTest::newRow("line break") << "Иванов Иван\n" << true;
    // Links are written in Windows-1251: "Hélène" would be linked as "H?l?ne".
    QTest::newRow("letter outside the card code page") << "Hélène" << false;
}

void CardFrmUiTest::FailedRename()
{
    QFETCH(QString, typed);
    QFETCH(bool, pasted);
    TStorage s;
    TDialogRecorder messages;
    s.HandWritten("F", "[Main]\nSex=1\n\n[Children]\nChild0=X\n");
    s.HandWritten("X", "[Main]\nName=Иван\nFather=F\n");
    s.HandWritten("Занято", "[Main]\nName=Другой\n");
    // The folders present are F, X, Занято and Taken. The count of four checked below shows that
    // no folder was added or renamed.
    s.HandWritten("Taken", "[Main]\nName=Третий\n");
    std::string fatherBefore = s.Bytes("F");
    std::string takenBefore = s.Bytes("Занято");
    TPersonRecord card = s.Load("X");

    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // The text goes through the clipboard and paste, so the field takes the line break as part
        // of its text.
        if (pasted) {
            QApplication::clipboard()->setText(typed);
            form.EdtPersonID->selectAll();
            form.EdtPersonID->paste();
        } else {
            SetFolderField(form, typed);
        }
        // The comment is also changed, to show that the card is still saved when the rename fails.
        form.MmComment->setPlainText(QStringLiteral("новый"));
    }));

    QCOMPARE(messages.Asked.size(), 1);
    // Kind is compared as int, because QCOMPARE prints ints on failure.
    QCOMPARE(int(messages.Asked[0].Kind), int(TDialogKind::Error));
    QCOMPARE(messages.Asked[0].Title, QStringLiteral("Фамильное древо"));
    QCOMPARE(messages.Asked[0].Text, QStringLiteral("Переименовать папку \"X\" на \"%1\" не удалось").arg(typed));
    // Saved in its old folder; the other cards are as they were.
    QCOMPARE(card.Identifier, std::string("X"));
    QCOMPARE(s.Load("X").Comment, std::string("новый"));
    QCOMPARE(s.Bytes("F"), fatherBefore);
    QCOMPARE(s.Bytes("Занято"), takenBefore);
    // "a/b" must not create a folder "a" inside the storage along the way.
    QVERIFY(!std::filesystem::exists(s.Path() + "/a"));
    QCOMPARE(ListCardFolders(s.Path()).size(), std::size_t(4));
}

void CardFrmUiTest::LetterCaseOfFolderName_data()
{
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("renamed");
    // Latin folder names differing only in letter case count as the same name, so the card stays
    // where it is. A Cyrillic case difference is a real rename.
    QTest::newRow("Latin letters") << "ivanov" << "Ivanov" << false;
    QTest::newRow("Latin letters beside Cyrillic ones") << "Ivanov-дом" << "IVANOV-дом" << false;
    QTest::newRow("Cyrillic letters") << "иванов" << "Иванов" << true;
}

void CardFrmUiTest::LetterCaseOfFolderName()
{
    QFETCH(QString, present);
    QFETCH(QString, typed);
    QFETCH(bool, renamed);
    TStorage s;
    TDialogRecorder messages;
    const std::string oldId = present.toStdString(), newId = typed.toStdString();
    // F links X through its present spelling, so a rename would have to rewrite F, and no rename
    // must leave it alone.
    s.HandWritten("F", "[Main]\nSex=1\n\n[Children]\nChild0=" + oldId + "\n");
    s.HandWritten(oldId, "[Main]\nName=Иван\nFather=F\n");
    std::string fatherBefore = s.Bytes("F");
    TPersonRecord card = s.Load(oldId);

    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        SetFolderField(form, typed);
        form.MmComment->setPlainText(QStringLiteral("изменено"));
    }));

    QVERIFY(messages.Asked.isEmpty());
    // The card must be saved in the folder it has afterwards: the new name when renamed, otherwise
    // the old one even though the typed spelling differs.
    const std::string saved = renamed ? newId : oldId;
    QCOMPARE(card.Identifier, saved);
    QCOMPARE(s.Exists(oldId), !renamed);
    QCOMPARE(s.Exists(newId), renamed);
    // The edit is in the folder the card now has, never lost in a folder that does not exist.
    QCOMPARE(s.Load(saved).Comment, std::string("изменено"));
    QCOMPARE(s.Load(saved).Identifier, saved);
    if (renamed)
        QCOMPARE(Entries(s.Load("F").Children), std::vector<std::string>{newId});
    else
        QCOMPARE(s.Bytes("F"), fatherBefore);
}

void CardFrmUiTest::BlankFolderNameKeepsFolder_data()
{
    QTest::addColumn<bool>("autoRename");
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("typed");
    QTest::newRow("field emptied") << false << "" << "";
    QTest::newRow("field of blanks") << false << "" << "   ";
    // The template "%P %O" gives an empty name for this card, the same case as an emptied field.
    QTest::newRow("template giving nothing") << true << "%P %O" << "";
}

void CardFrmUiTest::BlankFolderNameKeepsFolder()
{
    QFETCH(bool, autoRename);
    QFETCH(QString, templateText);
    QFETCH(QString, typed);
    TStorage s(autoRename, templateText.toStdString());
    TDialogRecorder messages;
    s.HandWritten("F", "[Main]\nSex=1\n\n[Children]\nChild0=X\n");
    s.HandWritten("C", "[Main]\nFather=X\n");
    s.HandWritten("X", "[Main]\nName=Иван\nSex=1\nFather=F\n\n[Children]\nChild0=C\n");
    std::string fatherBefore = s.Bytes("F");
    std::string childBefore = s.Bytes("C");
    TPersonRecord card = s.Load("X");

    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // With renaming by template on, the field is read-only, so only the template decides the
        // name.
        if (!autoRename)
            SetFolderField(form, typed);
        form.MmComment->setPlainText(QStringLiteral("сохранено"));
    }));

    QVERIFY(messages.Asked.isEmpty());
    QCOMPARE(card.Identifier, std::string("X"));
    QCOMPARE(s.Load("X").Comment, std::string("сохранено"));
    // An empty name must not fall back to some fixed folder name; "default_card" must not appear.
    QVERIFY(!s.Exists("default_card"));
    QCOMPARE(s.Bytes("F"), fatherBefore);
    QCOMPARE(s.Bytes("C"), childBefore);
}

void CardFrmUiTest::SexOutsideKnownCodesSurvives()
{
    TStorage s(true, "%N %SX");
    // 7 is no code the sex combo knows. The editor must keep it and not replace it with an index
    // of its own.
    s.HandWritten("X", "[Main]\nName=Иван\nSex=7\n");
    TPersonRecord card = s.Load("X");
    QCOMPARE(card.Sex, 7);

    int index = 0;
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) { index = form.CmbBxSex->currentIndex(); }));
    // The combo shows no item for the unknown code, and saving without touching it keeps 7.
    QCOMPARE(index, -1);
    // The template's sex part falls back to the number itself: "%N %SX" gives "Иван 7".
    QCOMPARE(card.Identifier, std::string("Иван 7"));
    QCOMPARE(s.Load("Иван 7").Sex, 7);

    // Choosing a sex replaces the code.
    QVERIFY(RunEditor(s.Path(), card, [](TFrmCard &form) { form.CmbBxSex->setCurrentIndex(2); }));
    QCOMPARE(s.Load(card.Identifier).Sex, 2);
    QCOMPARE(card.Identifier, std::string("Иван Женский"));
}

void CardFrmUiTest::NamesMemoRoundTrip()
{
    TStorage s;
    // The stored names value lists the names separated by commas.
    s.Card("X", [](TPersonRecord &c) { c.Name = "Иван,Johann"; });
    TPersonRecord card = s.Load("X");

    QString loadedText, shownAfter, reopenedLines;
    bool memoOpened = false, movedToPatronymic = false;
    std::string held;
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        loadedText = form.EdtName->text();
        QTest::mouseClick(form.EdtName, Qt::LeftButton);
        // NamesTarget 0 means the memo edits the name; 2 means the patronymic, as checked after
        // Tab and in NamesMemoEmptyAndOneEmptyLine.
        memoOpened = form.MmNames->isVisible() && form.MmNames->hasFocus() && form.NamesTarget() == 0;
        QCOMPARE(form.MmNames->toPlainText(), QStringLiteral("Иван\nJohann"));
        // The memo opens over the field, at the same top and with the same width, one name per
        // line.
        QCOMPARE(form.MmNames->geometry().top(), form.EdtName->geometry().top());
        QCOMPARE(form.MmNames->width(), form.EdtName->width());
        form.MmNames->selectAll();
        QTest::keyClick(form.MmNames, Qt::Key_Delete);
        TypeText(form.MmNames, QStringLiteral("Анна Мария\nАнна"));
        // Tab leaves the memo as from the name field: on to the patronymic.
        QTest::keyClick(form.MmNames, Qt::Key_Tab);
        // After Tab the memo is still visible but edits the patronymic. The name's lines must have
        // been taken when it moved.
        movedToPatronymic = form.NamesTarget() == 2 && form.MmNames->isVisible();
        held = form.HeldName();
        shownAfter = form.EdtName->text();
        // Backtab goes back to the name, and the memo must show the lines just typed, not the
        // loaded ones.
        QTest::keyClick(form.MmNames, Qt::Key_Backtab);
        reopenedLines = form.MmNames->toPlainText();
    }));

    // The field shows the last name first and the earlier one in parentheses: "Иван,Johann" shows
    // "Johann (Иван)".
    QCOMPARE(loadedText, QStringLiteral("Johann (Иван)"));
    QVERIFY(memoOpened);
    QVERIFY(movedToPatronymic);
    // An entry holding a blank is stored in quotes. Example: the lines "Анна Мария" and "Анна"
    // give "\"Анна Мария\",Анна".
    QCOMPARE(held, std::string("\"Анна Мария\",Анна"));
    // The stored value quotes the name with a blank; the field shows the name.
    QCOMPARE(shownAfter, QStringLiteral("Анна (Анна Мария)"));
    QCOMPARE(reopenedLines, QStringLiteral("Анна Мария\nАнна"));
    QCOMPARE(s.Load("X").Name, std::string("\"Анна Мария\",Анна"));
}

void CardFrmUiTest::NamesMemoEmptyAndOneEmptyLine()
{
    TStorage s;
    s.Card("X", [](TPersonRecord &c) {
        c.Surname = "Петрова";
        c.Patronymic = "Сергеевна";
    });
    TPersonRecord card = s.Load("X");

    QVERIFY(RunEditor(s.Path(), card, [](TFrmCard &form) {
        // Clicking the surname field opens the memo for the surname, and clear() empties it, so
        // the stored surname becomes empty.
        QTest::mouseClick(form.EdtSurname, Qt::LeftButton);
        form.MmNames->clear();
        QTest::mouseClick(form.EdtPatronymic, Qt::LeftButton);
        QCOMPARE(form.NamesTarget(), 2);
        form.MmNames->clear();
        // Return in an empty memo leaves two empty lines, toPlainText "\n", which stand for one
        // empty entry.
        QTest::keyClick(form.MmNames, Qt::Key_Return);
        QTest::mouseClick(form.EdtName, Qt::LeftButton);
        QCOMPARE(form.EdtSurname->text(), QString());
    }));
    QCOMPARE(s.Load("X").Surname, std::string());
    // One empty entry is stored as a quoted empty string, distinct from the unquoted empty value
    // of a memo left with no text.
    QCOMPARE(s.Load("X").Patronymic, std::string("\"\""));

    // Opening the memo again shows the one empty line, and leaving it unchanged keeps the value.
    QString lines;
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        QTest::mouseClick(form.EdtPatronymic, Qt::LeftButton);
        lines = form.MmNames->toPlainText();
        QTest::mouseClick(form.EdtName, Qt::LeftButton);
    }));
    // Reopened, the memo shows the same "\n" again. Leaving it unchanged keeps the quoted empty
    // value.
    QCOMPARE(lines, QStringLiteral("\n"));
    QCOMPARE(s.Load("X").Patronymic, std::string("\"\""));
}

void CardFrmUiTest::OkWhileNamesMemoOpenTakesItsLines_data()
{
    QTest::addColumn<bool>("otherTab");
    // The keyboard shortcut of OK presses it without moving the focus out of the memo.
    QTest::newRow("OK by its shortcut") << false;
    // Another tab hides the memo's page (and the memo with it) before OK.
    QTest::newRow("another tab, then OK") << true;
}

void CardFrmUiTest::OkWhileNamesMemoOpenTakesItsLines()
{
    QFETCH(bool, otherTab);
    TStorage s;
    s.Card("X");
    TPersonRecord card = s.Load("X");
    // The memo is left open with two lines typed into it. OK must take those lines whether the
    // memo still has the focus or its page was hidden.
    WhenModal<TFrmCard>([otherTab](TFrmCard &form) {
        Activate(form);
        QTest::mouseClick(form.EdtSurname, Qt::LeftButton);
        TypeText(form.MmNames, QStringLiteral("Иванова\nПетрова"));
        if (otherTab) {
            QTabBar *tabs = form.PgCntrl->tabBar();
            // A mouse click on the second tab's rectangle switches pages as a user would, hiding
            // the page that holds the memo.
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
            QTest::mouseClick(form.BtnOK, Qt::LeftButton);
        } else {
            // click() presses OK without moving the focus, so the memo is still open and focused
            // when OK runs.
            form.BtnOK->click();
        }
    });
    QVERIFY(EditCard(s.Path(), card, PickPerson));
    // The two typed lines become two comma-separated surnames, on disk and in the caller's record.
    QCOMPARE(s.Load("X").Surname, std::string("Иванова,Петрова"));
    QCOMPARE(card.Surname, std::string("Иванова,Петрова"));
}

void CardFrmUiTest::DeathDateCheckBox()
{
    TStorage s;
    s.Card("alive");
    s.Card("dead", [](TPersonRecord &c) { c.Obit = "00.00.1990"; });

    TPersonRecord alive = s.Load("alive");
    QVERIFY(RunEditor(s.Path(), alive, [](TFrmCard &form) {
        QVERIFY(!form.ChckBxObit->isChecked());
        // For a card with no death date, the box is unticked and the field and its button are
        // hidden. Ticking the box shows both.
        QVERIFY(!form.EdtObit->isVisible());
        QVERIFY(!form.BtnObit->isVisible());
        // The box says what it is about while the field is hidden (a new card).
        QCOMPARE(form.ChckBxObit->text(), QStringLiteral("День смерти"));
        form.ChckBxObit->setChecked(true);
        QVERIFY(form.EdtObit->isVisible());
        QVERIFY(form.BtnObit->isVisible());
    }));

    TPersonRecord dead = s.Load("dead");
    QVERIFY(RunEditor(s.Path(), dead, [](TFrmCard &form) {
        QVERIFY(form.ChckBxObit->isChecked());
        QVERIFY(form.EdtObit->isVisible());
        // The year-only date 00.00.1990 is shown as "1990 год".
        QCOMPARE(form.EdtObit->text(), QStringLiteral("1990 год"));
        QTest::mouseClick(form.ChckBxObit, Qt::LeftButton);
        QVERIFY(!form.EdtObit->isVisible());
        QVERIFY(!form.BtnObit->isVisible());
    }));
    // Unticked, the person is not known to have died: the date is cleared.
    QCOMPARE(s.Load("dead").Obit, std::string("00.00.0000"));

    // Unticked and ticked again, the date is still there.
    s.Card("again", [](TPersonRecord &c) { c.Obit = "00.00.1990"; });
    TPersonRecord again = s.Load("again");
    QVERIFY(RunEditor(s.Path(), again, [](TFrmCard &form) {
        // Two clicks untick the box and tick it again. The date held while hidden must come back
        // unchanged.
        QTest::mouseClick(form.ChckBxObit, Qt::LeftButton);
        QTest::mouseClick(form.ChckBxObit, Qt::LeftButton);
    }));
    QCOMPARE(s.Load("again").Obit, std::string("00.00.1990"));
}

// A date with a calendar, a qualifier and wording is shown, edited through the
// dialog's text field, and saved with all of it.
void CardFrmUiTest::DatesAsTheRecordsWriteThem()
{
    TStorage s;
    // The record gets a Julian date through SetBirthValue, so its calendar is stored beside the
    // plain Birthday field.
    s.Card("X", [](TPersonRecord &c) { SetBirthValue(c, ParseDateValue("JULIAN 12.01.1850").value()); });
    TPersonRecord card = s.Load("X");
    bool seen = false;
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // The Julian day is shown with the new-style day in parentheses: 12 January (Julian) shows
        // as "12 (24) января 1850".
        QCOMPARE(form.EdtBirthday->text(), QStringLiteral("12 (24) января 1850"));
        WhenModal<TDlgDate>([&](TDlgDate &dialog) {
            // The date dialog must open on the record's calendar, so its calendar combo index must
            // equal the Julian value.
            seen = dialog.CmbBxCalendar->currentIndex() == int(TCalendar::Julian);
            dialog.EdtText->setText(QStringLiteral("ок. 1850"));
            QTest::mouseClick(dialog.ButtonPanel1->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        form.EdtBirthdayButton->trigger();
        // The wording "ок. 1850" typed in the dialog becomes the qualifier shown as "около 1850".
        QCOMPARE(form.EdtBirthday->text(), QStringLiteral("около 1850"));
        // A death known only by the wording of its record.
        form.ChckBxObit->setChecked(true);
        WhenModal<TDlgDate>([&](TDlgDate &dialog) {
            dialog.EdtText->setText(QStringLiteral("до 1900"));
            QTest::mouseClick(dialog.ButtonPanel1->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        form.EdtObitButton->trigger();
    }));
    QVERIFY(seen);
    const TPersonRecord saved = s.Load("X");
    // The plain Birthday field keeps only the year. The full value, with its qualifier and after "
    // | " the wording, goes to BirthdayDate.
    QCOMPARE(saved.Birthday, std::string("00.00.1850"));
    // Typed without a mark of style, the date is in the new style.
    QCOMPARE(saved.BirthdayDate, std::string("ABT 00.00.1850 | ок. 1850"));
    // A date given only as the wording "до 1900" is stored as BEF with the year.
    QCOMPARE(FormatDateValue(DeathValue(saved)), std::string("BEF 00.00.1900"));
}

// An import of before wrote the file's date into the biography beside the
// nearest card date: the first save takes it into the card, and only it.
void CardFrmUiTest::OriginalDatesOfAnEarlierImportAreTakenUpOnSave()
{
    TStorage s;
    s.Card("X", [](TPersonRecord &c) {
        c.Birthday = "00.00.1850";
        c.Obit = "00.00.1911";
    });
    // The biography uses CRLF line ends, as the program writes it. Each "в файле" line holds the
    // date from the imported file for birth and for death.
    const std::string biography = "Кузнец.\r\n===== Из GEDCOM =====\r\nРождение, место: Тула\r\n"
                                  "Дата рождения в файле: ABT 1850\r\nДата смерти в файле: ABT 1910\r\n"
                                  "===== конец сведений из GEDCOM =====\r\n";
    TTestFolder::WriteBytes(s.Folder("X") + "/biography.txt", biography);
    TPersonRecord card = s.Load("X");
    // Only OK is pressed. Taking up the imported dates happens on save, without any edit in the
    // window.
    QVERIFY(RunEditor(s.Path(), card, [](TFrmCard &form) {
        QCOMPARE(form.EdtBirthday->text(), QStringLiteral("1850 год"));
    }));
    const TPersonRecord saved = s.Load("X");
    // The birth line's year matches the card's 1850, so its ABT qualifier is taken into the card
    // and that line is removed from the biography.
    QCOMPARE(FormatDateValue(BirthValue(saved)), std::string("ABT 00.00.1850"));
    // The death date was changed since (1910 to 1911): its line is about another date.
    QCOMPARE(FormatDateValue(DeathValue(saved)), std::string("00.00.1911"));
    QCOMPARE(s.Bytes("X", "biography.txt"),
             std::string("Кузнец.\r\n===== Из GEDCOM =====\r\nРождение, место: Тула\r\n"
                         "Дата смерти в файле: ABT 1910\r\n===== конец сведений из GEDCOM =====\r\n"));
}

void CardFrmUiTest::SiblingsFromBothParents()
{
    TStorage s;
    s.Card("A", [](TPersonRecord &c) { c.Name = "Анна"; });
    s.Card("b", [](TPersonRecord &c) { c.Name = "Борис"; });
    s.Card("D", [](TPersonRecord &c) { c.Name = "Дарья"; });
    s.Card("M", [](TPersonRecord &c) {
        // M lists D, b and C; F lists B, c and A. B and c are the same cards as b and C in other
        // letter case.
        c.Sex = 2;
        c.Children = "D\r\nb\r\nC\r\n";
    });
    s.Card("F", [](TPersonRecord &c) {
        c.Sex = 1;
        // Children is set directly in the program's CRLF list form, and s.Card writes the card
        // through SavePerson.
        c.Children = "B\r\nc\r\nA\r\n";  // the same cards in another letter case
    });
    s.Card("C", [](TPersonRecord &c) {
        c.Mother = "M";
        c.Father = "F";
    });
    s.Card("orphan");
    // Taken before opening C. Clearing the mother in the window must rewrite M's card.
    std::string motherBefore = s.Bytes("M");

    TPersonRecord card = s.Load("C");
    QStringList shown;
    std::string identifiers;
    bool readOnly = false;
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        identifiers = form.PrsnLstBrothers->Identifiers();
        shown = ListTexts(form.PrsnLstBrothers);
        // The siblings list is for display only: it is read-only and its toolbar is hidden.
        readOnly = form.PrsnLstBrothers->ReadOnly() && !form.PrsnLstBrothers->TlBr->isVisible();
        // Choosing another parent does not change the list while the card is open.
        form.SetMother("");
        QCOMPARE(form.PrsnLstBrothers->Identifiers(), identifiers);
    }));
    // Each sibling appears once, under its own folder's spelling, from both parents together. C
    // itself is left out, including its other-case entry c in F's list.
    QCOMPARE(identifiers, std::string("A\r\nb\r\nD"));
    QCOMPARE(shown, (QStringList{QStringLiteral("Анна"), QStringLiteral("Борис"), QStringLiteral("Дарья")}));
    QVERIFY(readOnly);
    // Brothers and sisters cause no writes; the old mother loses the card.
    QCOMPARE(s.Load("A").Mother, std::string());
    // Removing C from M's list leaves the other entries in their order, D then b.
    QCOMPARE(Entries(s.Load("M").Children), (std::vector<std::string>{"D", "b"}));
    QVERIFY(s.Bytes("M") != motherBefore);

    TPersonRecord orphan = s.Load("orphan");
    int count = -1;
    // A card with no parents has an empty siblings list.
    QVERIFY(RunEditor(s.Path(), orphan, [&](TFrmCard &form) { count = form.PrsnLstBrothers->Count(); }));
    QCOMPARE(count, 0);
}

void CardFrmUiTest::BiographyFile()
{
    TStorage s;
    s.Card("X");
    // Written elsewhere: a byte order mark and every kind of line break.
    const std::string foreign = "\xEF\xBB\xBFПервая\nвторая\rтретья\r\nчетвёртая";
    TTestFolder::WriteBytes(s.Folder("X") + "/biography.txt", foreign);
    TPersonRecord card = s.Load("X");

    QString shown;
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) { shown = form.MmBiography->toPlainText(); }));
    // The mark is dropped and each of the three kinds of line break shows as one line break.
    QCOMPARE(shown, QStringLiteral("Первая\nвторая\nтретья\nчетвёртая"));
    QCOMPARE(s.Bytes("X", "biography.txt"), foreign);  // not modified: not written

    QVERIFY(RunEditor(s.Path(), card, [](TFrmCard &form) {
        form.PgCntrl->setCurrentWidget(form.TbShtBiography);
        form.MmBiography->setFocus();
        form.MmBiography->moveCursor(QTextCursor::End);
        // A no-break space (U+00A0) is typed at the end of the text, to check that the biography
        // is written in UTF-8.
        TypeText(form.MmBiography, QStringLiteral("\nпятая") + QChar(0x00A0) + QStringLiteral("строка"));
    }));
    // Once edited, the biography is written with CRLF line ends, without a byte order mark and
    // without a final line break. The no-break space is stored as the UTF-8 bytes C2 A0.
    QCOMPARE(s.Bytes("X", "biography.txt"),
             std::string("Первая\r\nвторая\r\nтретья\r\nчетвёртая\r\nпятая\xC2\xA0строка"));
}

void CardFrmUiTest::CommentStaysOnOneLine()
{
    TStorage s;
    s.Card("F", [](TPersonRecord &c) { c.Sex = 1; });
    s.Card("X", [](TPersonRecord &c) { c.Father = "F"; });
    TPersonRecord card = s.Load("X");

    QVERIFY(RunEditor(s.Path(), card, [](TFrmCard &form) {
        form.MmComment->setFocus();
        TypeText(form.MmComment, QStringLiteral("первая"));
        // Return in the comment field adds no line: the comment holds one line only.
        QTest::keyClick(form.MmComment, Qt::Key_Return);
        QCOMPARE(form.MmComment->toPlainText(), QStringLiteral("первая"));
        // A pasted text may still hold line breaks: they must not become lines of the card file.
        form.MmComment->setPlainText(QStringLiteral("первая\nFather=Z\r\n[Children]"));
    }));
    TPersonRecord saved = s.Load("X");
    // Each line break, CRLF included, becomes one blank. So "Father=Z" and "[Children]" stay
    // inside the comment and cannot become keys or sections of person.ini.
    QCOMPARE(saved.Comment, std::string("первая Father=Z [Children]"));
    QCOMPARE(saved.Father, std::string("F"));
    QCOMPARE(saved.Children, std::string());
}

void CardFrmUiTest::NewCardWithinTheSameSecondFails()
{
    TStorage s;
    TDialogRecorder messages;
    // The second the call falls in and the next one's folders are already taken.
    const TStoppedClock clock(ClockSeconds());
    // The folders for this second and the next are created beforehand. NewCard tries only these
    // two identifiers, as NewCardTakesTheNextSecond shows, so both attempts fail.
    for (int ahead = 0; ahead < 2; ++ahead)
        std::filesystem::create_directories(s.Folder(CardIdentifierAt(ClockSeconds() + ahead)));
    TPersonRecord card;
    NewPersonRecord(card);
    card.Name = "Новый";
    const TPersonRecord passed = card;
    // An editor would be open while NewCard runs; the watcher stops at its
    // first look after it.
    bool shown = false;
    // With a timeout of 0, the watcher gives up at its first tick that finds no editor open. That
    // tick comes during the wait below, after NewCard has returned.
    WhenModal<TFrmCard>([](TFrmCard &form) { form.reject(); }, &shown, 0);
    QVERIFY(!NewCard(s.Path(), card, PickPerson));
    // Lets the watcher's 5 ms timer run, so that it would have caught any editor window.
    QTest::qWait(20);
    QVERIFY(!shown);
    // A failed NewCard leaves the caller's record exactly as it was passed.
    QCOMPARE(card, passed);
    // Said, not silently nothing.
    QCOMPARE(messages.Asked.size(), 1);
    QCOMPARE(messages.Asked[0].Kind, TDialogKind::Error);
    QVERIFY(messages.Asked[0].Text.startsWith(QStringLiteral("Не удалось создать папку новой карточки")));
}

void CardFrmUiTest::NewCardTakesTheNextSecond()
{
    TStorage s;
    TDialogRecorder messages;
    const TStoppedClock clock(ClockSeconds());
    const std::string taken = CardIdentifierAt(ClockSeconds());
    // Only the current second's folder is taken, so NewCard moves on to the next second.
    std::filesystem::create_directories(s.Folder(taken));
    TPersonRecord card;
    NewPersonRecord(card);
    std::string opened;
    WhenModal<TFrmCard>([&](TFrmCard &form) {
        // CurrentFolder is the folder the window opened for the new card, already chosen before
        // OK.
        opened = form.CurrentFolder();
        form.BtnOK->click();
    });
    QVERIFY(NewCard(s.Path(), card, PickPerson));
    QVERIFY(opened != taken);
    QCOMPARE(opened, CardIdentifierAt(ClockSeconds() + 1));
    QCOMPARE(card.Identifier, opened);
    // OK writes person.ini into that folder, and the caller's record gets its name as Identifier.
    QVERIFY(std::filesystem::exists(s.Folder(opened) + "/person.ini"));
    QVERIFY(messages.Asked.isEmpty());
}

void CardFrmUiTest::NewCardCancelledLeavesNoFolder_data()
{
    QTest::addColumn<bool>("withFiles");
    QTest::newRow("nothing added") << false;
    QTest::newRow("photo and a document added") << true;
}

void CardFrmUiTest::NewCardCancelledLeavesNoFolder()
{
    QFETCH(bool, withFiles);
    TStorage s;
    TDialogRecorder messages;
    // «Нет» answers the single question asked when the new card has a photo or documents. Without
    // files nothing is asked.
    messages.Choices = {1};  // «Нет»
    s.Card("old");
    const std::string oldBytes = s.Bytes("old");
    TPersonRecord card;
    NewPersonRecord(card);
    const TPersonRecord passed = card;
    std::string opened;
    WhenModal<TFrmCard>([&](TFrmCard &form) {
        opened = form.CurrentFolder();
        if (withFiles) {
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::red);
            // The picture is saved to the folder above the storage, so it is no card folder and
            // not counted as one.
            const QString source = QString::fromStdString(s.Path()) + QStringLiteral("/../picture.png");
            picture.save(source);
            // InsertPhoto returns an empty string on success and writes the photo straight into
            // the new card's folder while the window is still open.
            QVERIFY(InsertPhoto(QString::fromStdString(s.Folder(opened)), source, Qt::white).isEmpty());
            std::filesystem::create_directories(s.Folder(opened) + "/documents");
            TTestFolder::WriteBytes(s.Folder(opened) + "/documents/letter.txt", "x");
        }
        form.BtnCancel->click();
    });
    QVERIFY(!NewCard(s.Path(), card, PickPerson));
    QVERIFY(!opened.empty());
    // Cancel removes the whole new folder, with the photo and documents put into it.
    QVERIFY(!s.Exists(opened));
    // The storage holds only the card that was there before.
    QCOMPARE(ListCardFolders(s.Path()), std::vector<std::string>{"old"});
    QCOMPARE(s.Bytes("old"), oldBytes);
    QCOMPARE(card, passed);
    // A photo put into a new card is lost on Cancel: that is asked about.
    QCOMPARE(messages.Asked.size(), withFiles ? 1 : 0);
}

void CardFrmUiTest::ChangedOnDiskWhileOpen_data()
{
    // The answers index «Мою версию» (0), «Версию с диска» (1) and «Вернуться к правке» (2). -1 is
    // what the recorder gives for a closed box, and it is handled like going back to editing.
    QTest::addColumn<QList<int>>("choices");     // the answers, in turn
    QTest::addColumn<bool>("editBiography");
    QTest::addColumn<QString>("savedComment");  // what person.ini holds afterwards
    QTest::addColumn<int>("questions");
    QTest::newRow("keep mine") << QList<int>{0} << false << QStringLiteral("моя") << 1;
    QTest::newRow("take the disk's") << QList<int>{1} << false << QStringLiteral("чужая") << 1;
    QTest::newRow("back to editing, then keep mine") << QList<int>{2, 0} << false << QStringLiteral("моя") << 2;
    QTest::newRow("box closed: back to editing, then the disk's") << QList<int>{-1, 1} << false
                                                                   << QStringLiteral("чужая") << 2;
    QTest::newRow("biography edited here and there, keep mine") << QList<int>{0} << true << QStringLiteral("моя") << 1;
}

// Another program (or another editor on the same card) writes the card
// between opening and OK: its write is never lost without asking.
void CardFrmUiTest::ChangedOnDiskWhileOpen()
{
    QFETCH(QList<int>, choices);
    QFETCH(bool, editBiography);
    QFETCH(QString, savedComment);
    QFETCH(int, questions);
    TStorage s;
    s.Card("M", [](TPersonRecord &c) { c.Sex = 2; });
    s.Card("X", [](TPersonRecord &c) { c.Name = "Иван"; });
    TTestFolder::WriteBytes(s.Folder("X") + "/biography.txt", "старая");
    TDialogRecorder messages;
    messages.Choices = choices;
    TPersonRecord card = s.Load("X");

    int stillOpen = 0;
    WhenModal<TFrmCard>([&](TFrmCard &form) {
        // The comment and the new mother are the window's edits. The mother is the related card
        // whose write shows which version won.
        form.MmComment->setPlainText(QStringLiteral("моя"));
        form.SetMother("M");
        if (editBiography) {
            form.MmBiography->setPlainText(QStringLiteral("моя биография"));
            form.MmBiography->document()->setModified(true);
        }
        // Another write to the card, through the program's own SavePerson, after the window
        // opened: it changes the comment and replaces the biography.
        TPersonRecord outside = s.Load("X");
        outside.Comment = "чужая";
        SavePerson(s.Path(), outside);
        TTestFolder::WriteBytes(s.Folder("X") + "/biography.txt", "чужая биография");
        // OK is pressed at most three times while the window stays open. Each press that leaves it
        // open is counted, and there must be one such press fewer than the questions asked.
        for (int i = 0; i < 3 && form.isVisible(); ++i) {
            QTest::mouseClick(form.BtnOK, Qt::LeftButton);
            stillOpen += form.isVisible();
        }
    });
    const bool saved = EditCard(s.Path(), card, PickPerson);
    QVERIFY(saved);
    QCOMPARE(messages.Asked.size(), questions);
    QCOMPARE(stillOpen, questions - 1);
    QCOMPARE(messages.Asked[0].Kind, TDialogKind::Choice);
    QCOMPARE(messages.Asked[0].Choices,
             (QStringList{QStringLiteral("Мою версию"), QStringLiteral("Версию с диска"), QStringLiteral("Вернуться к правке")}));
    // The question names the card by its name in «» quotes.
    QVERIFY(messages.Asked[0].Text.contains(QStringLiteral("«Иван»")));
    QCOMPARE(Q(s.Load("X").Comment), savedComment);
    QCOMPARE(Q(card.Comment), savedComment);
    const bool mine = savedComment == QStringLiteral("моя");
    // The disk's version: nothing of the window is written, related cards included.
    QCOMPARE(s.Load("M").Children, std::string(mine ? "X\r\n" : ""));
    // The window's biography is written only when it was edited and the window's version was kept.
    // Otherwise the disk's text stays.
    QCOMPARE(s.Bytes("X", "biography.txt"), std::string(mine && editBiography ? "моя биография" : "чужая биография"));
}

// Only what this window would overwrite counts: a biography changed on disk
// while the window left its own alone is no reason to ask.
void CardFrmUiTest::UntouchedBiographyChangedOnDiskAsksNothing()
{
    TStorage s;
    s.Card("X");
    TDialogRecorder messages;
    TPersonRecord card = s.Load("X");
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        form.MmComment->setPlainText(QStringLiteral("моя"));
        // The biography is changed on disk while the window has not touched its own. Only the
        // comment is the window's edit.
        TTestFolder::WriteBytes(s.Folder("X") + "/biography.txt", "чужая");
    }));
    QVERIFY(messages.Asked.isEmpty());
    QCOMPARE(s.Load("X").Comment, std::string("моя"));
    // The disk's biography is neither asked about nor overwritten.
    QCOMPARE(s.Bytes("X", "biography.txt"), std::string("чужая"));
}

void CardFrmUiTest::EnterInAOneLineFieldDoesNotClose()
{
    TStorage s(false);
    s.Card("X");
    TPersonRecord card = s.Load("X");
    bool openAfterEnter = false;
    WhenModal<TFrmCard>([&](TFrmCard &form) {
        Activate(form);
        form.EdtPersonID->setFocus(Qt::TabFocusReason);
        // Neither Return nor the keypad Enter closes the window from a one-line field.
        QTest::keyClick(form.EdtPersonID, Qt::Key_Return);
        QTest::keyClick(form.EdtPersonID, Qt::Key_Enter);
        openAfterEnter = form.isVisible();
        // Ctrl+Return presses OK: EditCard must return true, so the window closes and saves.
        QTest::keyClick(form.EdtPersonID, Qt::Key_Return, Qt::ControlModifier);
    });
    QVERIFY(EditCard(s.Path(), card, PickPerson));
    QVERIFY(openAfterEnter);
}

void CardFrmUiTest::OwnCardCannotBeItsOwnRelative_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("mother") << "mother";
    QTest::newRow("father") << "father";
    QTest::newRow("spouse") << "spouse";
    QTest::newRow("child") << "child";
}

void CardFrmUiTest::OwnCardCannotBeItsOwnRelative()
{
    QFETCH(QString, where);
    TStorage s;
    s.Card("X", [](TPersonRecord &c) { c.Sex = 1; });
    s.Card("Y");
    TDialogRecorder messages;
    TPersonRecord card = s.Load("X");
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // The picker answers with X's own row whichever relative button opens it.
        AnswerPicker("X", &TFrmViewer::BtnSelect);
        if (where == QLatin1String("mother"))
            form.EdtBtnMotherButton->trigger();
        else if (where == QLatin1String("father"))
            form.EdtBtnFatherButton->trigger();
        else
            (where == QLatin1String("spouse") ? form.PrsnLstSpouses : form.PrsnLstChildren)->TlBtnAdd->click();
    }));
    QCOMPARE(messages.Asked.size(), 1);
    QCOMPARE(messages.Asked[0].Kind, TDialogKind::Error);
    // The error text is compared with OwnCardRefusedText, so it is the same message for all four
    // relatives.
    QCOMPARE(messages.Asked[0].Text, OwnCardRefusedText());
    const TPersonRecord saved = s.Load("X");
    // After the refusal, X is saved with no link to itself, or to anyone.
    QVERIFY(saved.Mother.empty() && saved.Father.empty() && saved.Spouses.empty() && saved.Children.empty());
}

void CardFrmUiTest::StatusBarShowsHints()
{
    TStorage s;
    s.Card("X");
    TPersonRecord card = s.Load("X");
    QString shown;
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // Moving the mouse over the surname field puts that field's hint on the status bar.
        QTest::mouseMove(form.EdtSurname);
        shown = form.StsBr->currentMessage();
    }));
    QCOMPARE(shown, QStringLiteral("Фамилия. В случае смены фамилии, перечисляются в хронологическом порядке"));
}

// The father's name and surname give an empty patronymic and surname in the
// form of the sex; what the user wrote is never replaced.
void CardFrmUiTest::NamesProposedFromTheFather()
{
    TStorage s;
    s.Card("P", [](TPersonRecord &c) {
        c.Name = "Пётр";
        c.Surname = "Иванов";
        c.Sex = 1;
    });
    // D is a woman and S has no sex, so one father gives a daughter's forms and no proposal for
    // the other.
    s.Card("D", [](TPersonRecord &c) { c.Sex = 2; });
    s.Card("S", [](TPersonRecord &c) { c.Surname = "Смирнов"; });
    TPersonRecord daughter = s.Load("D");
    QString patronymic, surname, afterSex, surnameAfterSex, ownKept;
    QVERIFY(RunEditor(s.Path(), daughter, [&](TFrmCard &form) {
        AnswerPicker("P", &TFrmViewer::BtnSelect);
        // Choosing Пётр Иванов as father proposes the daughter's patronymic "Петровна" and surname
        // "Иванова".
        form.EdtBtnFatherButton->trigger();
        patronymic = form.EdtPatronymic->text();
        surname = form.EdtSurname->text();
        // A proposal follows the sex chosen after it.
        form.CmbBxSex->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which comes only from user interaction, so it
        // is emitted by hand as a user's choice would emit it.
        emit form.CmbBxSex->activated(1);
        afterSex = form.EdtPatronymic->text();
        surnameAfterSex = form.EdtSurname->text();
        // The user's own text stays.
        form.SetPatronymic("Петрович,Петров сын");
        form.CmbBxSex->setCurrentIndex(2);
        emit form.CmbBxSex->activated(2);
        ownKept = QString::fromStdString(form.HeldPatronymic());
    }));
    QCOMPARE(patronymic, QStringLiteral("Петровна"));
    QCOMPARE(surname, QStringLiteral("Иванова"));
    QCOMPARE(afterSex, QStringLiteral("Петрович"));
    QCOMPARE(surnameAfterSex, QStringLiteral("Иванов"));
    QCOMPARE(ownKept, QStringLiteral("Петрович,Петров сын"));
    // The second sex change (back to index 2) turns the proposed surname back to the women's form,
    // and that form is saved.
    QCOMPARE(s.Load("D").Surname, std::string("Иванова"));  // women's form after the last sex change

    // A surname already there is not replaced; no sex, no patronymic.
    TPersonRecord son = s.Load("S");
    QString sonPatronymic, sonSurname;
    QVERIFY(RunEditor(s.Path(), son, [&](TFrmCard &form) {
        AnswerPicker("P", &TFrmViewer::BtnSelect);
        // S has a surname and no sex: the surname stays, and no patronymic is proposed.
        form.EdtBtnFatherButton->trigger();
        sonPatronymic = form.EdtPatronymic->text();
        sonSurname = form.EdtSurname->text();
    }));
    QCOMPARE(sonPatronymic, QString());
    QCOMPARE(sonSurname, QStringLiteral("Смирнов"));
}

void CardFrmUiTest::ParentButtons()
{
    // The template "%N" makes the folder name the first name alone, "Иван".
    TStorage s(true, "%N");
    s.HandWritten("F", "[Main]\nName=Фёдор\nSex=1\n\n[Children]\nChild0=x-folder\nChild1=Y\n");
    s.HandWritten("x-folder", "[Main]\nName=Иван\nFather=F\n");
    TPersonRecord card = s.Load("x-folder");

    QString afterCancel, fatherAfterCancel, fatherAfterNobody;
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        QCOMPARE(form.EdtPersonID->text(), QStringLiteral("x-folder"));
        form.PgCntrl->setCurrentWidget(form.TbShtRelations);
        // A cancelled picker keeps the father and still re-derives the folder name.
        AnswerPicker("F", &TFrmViewer::BtnCancel);
        form.EdtBtnFatherButton->trigger();
        afterCancel = form.EdtPersonID->text();
        fatherAfterCancel = form.EdtBtnFather->text();
        // "Nobody" removes him.
        AnswerPicker("F", &TFrmViewer::BtnNotSelect);
        form.EdtBtnFatherButton->trigger();
        fatherAfterNobody = form.EdtBtnFather->text();
    }));
    QCOMPARE(afterCancel, QStringLiteral("Иван"));
    QCOMPARE(fatherAfterCancel, QStringLiteral("Фёдор"));
    QCOMPARE(fatherAfterNobody, QStringLiteral("Не известно"));
    QCOMPARE(card.Identifier, std::string("Иван"));
    QCOMPARE(s.Load("Иван").Father, std::string());
    // Saving clears the father and removes X from F's children, leaving Y.
    QCOMPARE(Entries(s.Load("F").Children), std::vector<std::string>{"Y"});
}

void CardFrmUiTest::ChoosersOpenFromTheKeyboard_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Three keys for each of the four fields make twelve rows; addRow formats the row name from
    // the field's object name.
    for (const char *field : {"EdtBirthday", "EdtObit", "EdtBtnMother", "EdtBtnFather"}) {
        QTest::addRow("%s, Enter", field) << field << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::addRow("%s, Space", field) << field << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::addRow("%s, Alt+Down", field) << field << int(Qt::Key_Down) << int(Qt::AltModifier);
    }
}

void CardFrmUiTest::ChoosersOpenFromTheKeyboard()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TStorage s;
    s.HandWritten("M", "[Main]\nName=Мария\nSex=2\n");
    // X has a death date, so the death field is visible and can be reached from the keyboard.
    s.HandWritten("X", "[Main]\nName=Иван\nObit=00.00.1990\n");
    TPersonRecord card = s.Load("X");
    bool chosen = false, reachedByTab = false;
    QVERIFY(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // The field is found by its object name, and its page is shown before it takes the focus.
        auto *edit = form.findChild<QLineEdit *>(field);
        form.PgCntrl->setCurrentWidget(edit->parentWidget() == form.TbShtMain ? form.TbShtMain : form.TbShtRelations);
        edit->setFocus(Qt::TabFocusReason);
        // The button beside the field comes next with Tab.
        QTest::keyClick(edit, Qt::Key_Tab);
        auto *button = qobject_cast<QToolButton *>(QApplication::focusWidget());
        // The Tab target must be a tool button whose default action belongs to the field and which
        // has an accessible name.
        reachedByTab = button && button->defaultAction() && button->defaultAction()->parent() == edit &&
                       !button->accessibleName().isEmpty();
        // The focus goes back to the field, so the key below reaches the field and not the button.
        edit->setFocus(Qt::TabFocusReason);
        // The parent fields open the person picker and the date fields open the date dialog. The
        // answer is scheduled before the key that opens it.
        if (field.startsWith(QStringLiteral("EdtBtn")))
            WhenModal<TFrmViewer>([&](TFrmViewer &picker) {
                chosen = true;
                for (int row = 0; row < picker.RowCount(); ++row)
                    if (picker.RowIdentifier(row) == "M")
                        picker.LstVw->setCurrentIndex(picker.LstVw->model()->index(row, 0));
                picker.BtnSelect->click();
            });
        else
            WhenModal<TDlgDate>([&](TDlgDate &dialog) {
                chosen = true;
                // Only the year is set, and the dialog leaves the unknown day and month as 00: the
                // date becomes 00.00.1901.
                dialog.EdtYear->setValue(1901);
                dialog.ButtonPanel1->button(QDialogButtonBox::Ok)->click();
            });
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }));
    QVERIFY(reachedByTab);
    QVERIFY(chosen);
    if (field == QStringLiteral("EdtBirthday"))
        QCOMPARE(card.Birthday, std::string("00.00.1901"));
    else if (field == QStringLiteral("EdtObit"))
        QCOMPARE(card.Obit, std::string("00.00.1901"));
    else
        QCOMPARE(field == QStringLiteral("EdtBtnMother") ? card.Mother : card.Father, std::string("M"));
}

void CardFrmUiTest::DatesAreTyped_data()
{
    QTest::addColumn<QString>("typed");
    // An empty stored value means the typed text is refused as a date.
    QTest::addColumn<QString>("stored");  // empty: refused
    QTest::newRow("full") << "12.03.1862" << "12.03.1862";
    QTest::newRow("one-digit day and month") << "2.3.1862" << "02.03.1862";
    QTest::newRow("unknown day") << "00.03.1862" << "00.03.1862";
    // A single number before the year is the month: "3.1862" is stored as 00.03.1862.
    QTest::newRow("month and year") << "3.1862" << "00.03.1862";
    QTest::newRow("year") << "1862" << "00.00.1862";
    QTest::newRow("as a field shows a year") << "1862 год" << "00.00.1862";
    QTest::newRow("as a field shows a month") << "Март 1862 года" << "00.03.1862";
    QTest::newRow("a month as said") << "мая 1862" << "00.05.1862";
    // An empty field stores the unknown date 00.00.0000.
    QTest::newRow("nothing") << "" << "00.00.0000";
    QTest::newRow("no such day") << "31.02.1862" << "";
    QTest::newRow("no such month") << "13.1862" << "";
    QTest::newRow("words") << "вчера" << "";
}

void CardFrmUiTest::DatesAreTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TStorage s;
    TDialogRecorder messages;
    // The old date is typed back after a refusal, so that the final OK has a valid date to save.
    s.HandWritten("X", "[Main]\nName=Иван\nBirthday=01.01.1800\n");
    TPersonRecord card = s.Load("X");
    QString status;
    bool stillOpen = false;
    const bool ok = RunEditor(
        s.Path(), card,
        [&](TFrmCard &form) {
            form.EdtBirthday->setFocus(Qt::TabFocusReason);
            form.EdtBirthday->selectAll();
            QTest::keyClick(form.EdtBirthday, Qt::Key_Delete);
            TypeText(form.EdtBirthday, typed);
            QTest::keyClick(form.EdtBirthday, Qt::Key_Return);  // takes the date, opens nothing
            status = form.StsBr->currentMessage();
            // In refused rows, OK is pressed first. The window must stay open with the typed text,
            // and the one error is recorded. The old date is then typed back so that RunEditor's
            // OK can close the window.
            if (stored.isEmpty()) {
                form.BtnOK->click();  // refused: the window stays open with what was typed
                stillOpen = form.isVisible() && form.EdtBirthday->text() == typed;
                form.EdtBirthday->setText(QStringLiteral("01.01.1800"));
            }
        },
        true);
    QVERIFY(ok);
    if (stored.isEmpty()) {
        QVERIFY(stillOpen);
        // The status bar must say that the text is no date; the message is printed if the check
        // fails.
        QVERIFY2(status.contains(QStringLiteral("не дата")), qPrintable(status));
        QCOMPARE(messages.Asked.size(), 1);
        QCOMPARE(messages.Asked[0].Kind, TDialogKind::Error);
        // After a refusal the card keeps its old birth date, because the restored text is saved.
        QCOMPARE(card.Birthday, std::string("01.01.1800"));
    } else {
        QVERIFY(messages.Asked.isEmpty());
        QCOMPARE(card.Birthday, stored.toStdString());
    }
}

void CardFrmUiTest::LongTextsShowTheirBeginning()
{
    TStorage s(true, "%SN %N %P");
    // Eight repetitions make the name far wider than any field, so each field must scroll its
    // text.
    std::string longName = "Alexander_II";
    for (int i = 0; i < 8; ++i)
        longName += " Nicholoevich";
    // The name holds blanks, so it is written in quotes as one entry.
    s.HandWritten("F", "[Main]\nSurname=Romanov\nName=\"" + longName + "\"\nSex=1\n");
    s.HandWritten("X", "[Main]\nSurname=Romanov\nName=\"" + longName + "\"\nFather=F\n");
    TPersonRecord card = s.Load("X");
    TDialogRecorder messages;
    // «Нет» answers the question on Cancel after the mother was chosen, so nothing is saved and
    // RunEditor returns false.
    messages.Choices = {1};  // the mother chosen is not saved

    QStringList hidden;
    QVERIFY(!RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // F is picked as mother only to fill the field with a long name; its sex is not checked
        // here.
        AnswerPicker("F", &TFrmViewer::BtnSelect);
        form.EdtBtnMotherButton->trigger();  // fills the mother and re-derives the folder name
        for (QLineEdit *field : {form.EdtName, form.EdtBtnFather, form.EdtBtnMother, form.EdtPersonID}) {
            form.PgCntrl->setCurrentWidget(field->parentWidget() == form.TbShtMain ? form.TbShtMain
                                                                                   : form.TbShtRelations);
            // A text wider than its field shows from where the cursor stands.
            if (field->fontMetrics().horizontalAdvance(field->text()) <= field->width() || field->cursorPosition() != 0)
                hidden << field->objectName();
        }
    }, false));
    QCOMPARE(hidden.join(QLatin1Char(' ')), QString());
}

void CardFrmUiTest::UserAddsCardWithFamily()
{
    TStorage s(true);
    s.Card("F1", [](TPersonRecord &c) {
        c.Surname = "Петров";
        c.Name = "Пётр";
        c.Sex = 1;
    });
    s.Card("W1", [](TPersonRecord &c) {
        c.Name = "Ольга";
        c.Sex = 2;
    });
    s.Card("K1", [](TPersonRecord &c) { c.Name = "Коля"; });
    s.Card("K2", [](TPersonRecord &c) { c.Name = "Маша"; });

    // The main window lists the four cards; a card added through it must appear as a fifth row.
    TFrmViewer viewer;
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QCOMPARE(viewer.RowCount(), 4);

    bool removeEnabled = false;
    WhenModal<TFrmCard>([&](TFrmCard &form) {
        Activate(form);
        QTest::mouseClick(form.EdtName, Qt::LeftButton);
        TypeText(form.MmNames, QStringLiteral("Иван\nJohann"));
        QTest::mouseClick(form.EdtSurname, Qt::LeftButton);
        TypeText(form.MmNames, QStringLiteral("Петров"));
        QTest::mouseClick(form.EdtPatronymic, Qt::LeftButton);
        TypeText(form.MmNames, QStringLiteral("Петрович"));
        // Tab leaves the memo and carries the patronymic's lines into the card.
        QTest::keyClick(form.MmNames, Qt::Key_Tab);
        ChooseDate(form.EdtBirthdayButton, 1950, 3, 15);
        QTest::mouseClick(form.ChckBxObit, Qt::LeftButton);
        ChooseDate(form.EdtObitButton, 2001, 0, 0);
        form.CmbBxSex->setFocus();
        // Down in the sex combo picks the next item, which is "Мужской": the card is saved with
        // sex 1.
        QTest::keyClick(form.CmbBxSex, Qt::Key_Down);
        QTest::mouseClick(form.MmComment->viewport(), Qt::LeftButton);
        TypeText(form.MmComment, QStringLiteral("Инженер"));

        form.PgCntrl->setCurrentWidget(form.TbShtBiography);
        QTest::mouseClick(form.MmBiography->viewport(), Qt::LeftButton);
        TypeText(form.MmBiography, QStringLiteral("Родился\nв Москве"));

        form.PgCntrl->setCurrentWidget(form.TbShtRelations);
        AnswerPicker("F1", &TFrmViewer::BtnSelect);
        form.EdtBtnFatherButton->trigger();
        AnswerPicker("W1", &TFrmViewer::BtnSelect);
        QTest::mouseClick(form.PrsnLstSpouses->TlBtnAdd, Qt::LeftButton);
        // Children's remove button stays disabled while the list is empty and becomes enabled once
        // a child is added.
        QVERIFY(!form.PrsnLstChildren->TlBtnRemove->isEnabled());
        for (const char *child : {"K1", "K2"}) {
            AnswerPicker(child, &TFrmViewer::BtnSelect);
            QTest::mouseClick(form.PrsnLstChildren->TlBtnAdd, Qt::LeftButton);
        }
        removeEnabled = form.PrsnLstChildren->TlBtnRemove->isEnabled();
        QTest::mouseClick(form.BtnOK, Qt::LeftButton);
    });
    // The append action opens the editor for a new card, and the scheduled action fills it and
    // presses OK.
    viewer.ActnCardAppend->trigger();

    QVERIFY(removeEnabled);
    QCOMPARE(viewer.RowCount(), 5);
    const std::string id = viewer.RowIdentifier(4);
    // Renaming by template is on, so the folder name is derived on OK from the surname, the names
    // as shown, the patronymic, the birth date and the death date as shown.
    QCOMPARE(id, std::string("Петров Johann (Иван) Петрович 15.03.1950 2001 год"));
    TPersonRecord saved = s.Load(id);
    QCOMPARE(saved.Name, std::string("Иван,Johann"));
    QCOMPARE(saved.Surname, std::string("Петров"));
    QCOMPARE(saved.Patronymic, std::string("Петрович"));
    QCOMPARE(saved.Birthday, std::string("15.03.1950"));
    QCOMPARE(saved.Obit, std::string("00.00.2001"));
    QCOMPARE(saved.Sex, 1);
    QCOMPARE(saved.Comment, std::string("Инженер"));
    QCOMPARE(saved.Father, std::string("F1"));
    QCOMPARE(Entries(saved.Spouses), std::vector<std::string>{"W1"});
    QCOMPARE(Entries(saved.Children), (std::vector<std::string>{"K1", "K2"}));
    QCOMPARE(s.Bytes(id, "biography.txt"), std::string("Родился\r\nв Москве"));
    // The relatives link back.
    QCOMPARE(Entries(s.Load("F1").Children), std::vector<std::string>{id});
    QCOMPARE(Entries(s.Load("W1").Spouses), std::vector<std::string>{id});
    QCOMPARE(s.Load("K1").Father, id);
    QCOMPARE(s.Load("K2").Father, id);

    // Opened again with a double click on its row: everything is as saved.
    QStringList shown;
    std::string spouses, children;
    WhenModal<TFrmCard>([&](TFrmCard &form) {
        shown << form.EdtName->text() << form.EdtSurname->text() << form.EdtPatronymic->text()
              << form.EdtBirthday->text() << (form.ChckBxObit->isChecked() ? form.EdtObit->text() : QString())
              << form.CmbBxSex->currentText() << form.MmComment->toPlainText() << form.MmBiography->toPlainText()
              << form.EdtBtnFather->text() << form.EdtBtnMother->text() << form.EdtPersonID->text();
        spouses = form.PrsnLstSpouses->Identifiers();
        children = form.PrsnLstChildren->Identifiers();
        form.BtnCancel->click();
    });
    // A single click selects the new row, and the double click on the same point opens its card.
    QRect rowRect = viewer.LstVw->visualRect(viewer.LstVw->model()->index(4, 0));
    QTest::mouseClick(viewer.LstVw->viewport(), Qt::LeftButton, {}, rowRect.center());
    QTest::mouseDClick(viewer.LstVw->viewport(), Qt::LeftButton, {}, rowRect.center());
    QCOMPARE(shown, (QStringList{QStringLiteral("Johann (Иван)"), QStringLiteral("Петров"), QStringLiteral("Петрович"), QStringLiteral("15.03.1950"), QStringLiteral("2001 год"), QStringLiteral("Мужской"),
                                 QStringLiteral("Инженер"), QStringLiteral("Родился\nв Москве"), QStringLiteral("Петров Пётр"), QStringLiteral("Не известно"), Q(id)}));
    QCOMPARE(spouses, std::string("W1"));
    // The person lists return their identifiers joined with CRLF, in the order added.
    QCOMPARE(children, std::string("K1\r\nK2"));
}

void CardFrmUiTest::PhotoAndDocumentsActInTheOpenedFolder_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK renames the folder, the files go with it") << true;
    QTest::newRow("Cancel keeps what was added") << false;
}

// Photo and documents are written at once into the folder the card had when it
// was opened, even while the folder field already shows another name.
void CardFrmUiTest::PhotoAndDocumentsActInTheOpenedFolder()
{
    QFETCH(bool, ok);
    TStorage s;
    s.Card("old");
    // The files are put beside the storage folder, so that they are outside every card folder.
    const std::string outside = std::filesystem::path(s.Path()).parent_path().string();
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(QString::fromStdString(outside + "/picture.jpg")));
    TTestFolder::WriteBytes(outside + "/certificate.pdf", "scan");
    TDialogRecorder dialogs;
    // The typed folder name is a change, so Cancel asks whether to save it, and «Нет» keeps the
    // card in "old".
    dialogs.Choices = {1};  // Cancel with the folder name typed: «Нет» to saving it
    TPersonRecord card = s.Load("old");

    bool shownAtOnce = false;
    QCOMPARE(RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // The folder field shows "new" while the photo and the document are added, yet both go
        // into "old" at once.
        SetFolderField(form, QStringLiteral("new"));
        // ChosenPath answers the file chooser that the photo button opens; below it is changed for
        // the document's chooser.
        dialogs.ChosenPath = QString::fromStdString(outside + "/picture.jpg");
        QTest::mouseClick(form.PhotoPanel->BtnPhotoInsert, Qt::LeftButton);
        dialogs.ChosenPath = QString::fromStdString(outside + "/certificate.pdf");
        QTest::mouseClick(form.DocumentsPanel->TlBtnAdd, Qt::LeftButton);
        // The thumbnail photo_small.jpg and the copied document are already in the old folder
        // before the window closes.
        shownAtOnce = !form.PhotoPanel->ImgPhoto->Picture().isNull() && form.DocumentsPanel->FlLstBx->count() == 1
                      && std::filesystem::exists(s.Folder("old") + "/photo_small.jpg")
                      && std::filesystem::exists(s.Folder("old") + "/documents/certificate.pdf");
    }, ok), ok);
    QVERIFY(shownAtOnce);
    // The two open dialogs; then, on Cancel, whether to save the name typed.
    QCOMPARE(dialogs.Asked.size(), ok ? 2 : 3);
    if (!ok)
        QCOMPARE(dialogs.Asked[2].Text, QStringLiteral("Сохранить изменения?"));

    const std::string id = ok ? "new" : "old";
    QCOMPARE(card.Identifier, id);
    // photo.jpg holds the source file's bytes, and the documents folder holds the document, in
    // whichever folder the card ends in.
    QCOMPARE(s.Bytes(id, "photo.jpg"), TTestFolder::ReadBytes(outside + "/picture.jpg"));
    QCOMPARE(s.Bytes(id, "documents/certificate.pdf"), std::string("scan"));

    // Opened again, the card shows its thumbnail and its document.
    bool thumbnail = false;
    int documents = 0;
    // The return value is not checked: the window is only opened and left with Cancel.
    RunEditor(s.Path(), card, [&](TFrmCard &form) {
        // The thumbnail is read back from the folder at 128 by 128 pixels.
        thumbnail = form.PhotoPanel->ImgPhoto->Picture().size() == QSize(128, 128);
        documents = form.DocumentsPanel->FlLstBx->count();
    }, false);
    QVERIFY(thumbnail);
    QCOMPARE(documents, 1);
}

// QTEST_MAIN makes main, which creates the application and runs every slot. The moc include
// compiles the meta-object code of the class declared with Q_OBJECT in this file.
QTEST_MAIN(CardFrmUiTest)
#include "CardFrmUiTest.moc"

// A card read from a UTF-8 file, or typed, may hold characters Windows-1251
// has no place for: OK asks before they are written as "?", and "No" goes
// back to editing with nothing written.
void CardFrmUiTest::CharactersTheCodePageLacksAreAskedAbout()
{
    TStorage s;
    TDialogRecorder messages;
    std::filesystem::create_directories(s.Folder("X"));
    // The card is written in UTF-8 with a byte order mark and CRLF line ends, so "Zoë" is read
    // with its ë.
    TTestFolder::WriteBytes(s.Folder("X") + "/person.ini", "\xEF\xBB\xBF[Main]\r\nName=Zoë\r\nSex=2\r\n");
    const std::string before = s.Bytes("X");
    TPersonRecord card = s.Load("X");

    bool stayedOpen = false, unwritten = false;
    // The first OK is answered with «Вернуться к правке» (index 1), the second with «ОК» (index
    // 0), in the choice order checked below.
    messages.Choices = {1, 0};  // back to editing, then OK
    WhenModal<TFrmCard>([&](TFrmCard &form) {
        Activate(form);
        form.MmComment->setPlainText(QStringLiteral("中文 и русский"));
        QTest::mouseClick(form.BtnOK, Qt::LeftButton);
        stayedOpen = form.isVisible();
        // After going back to editing, the card's bytes must be exactly as before: nothing was
        // written.
        unwritten = s.Bytes("X") == before;
        QTest::mouseClick(form.BtnOK, Qt::LeftButton);
    });
    QVERIFY(EditCard(s.Path(), card, PickPerson));
    QVERIFY(stayedOpen);
    QVERIFY(unwritten);
    QCOMPARE(messages.Asked.size(), 2);
    QCOMPARE(int(messages.Asked[0].Kind), int(TDialogKind::Choice));
    QCOMPARE(messages.Asked[0].Choices, (QStringList{QStringLiteral("ОК"), QStringLiteral("Вернуться к правке")}));
    // The question lists each missing character once, separated by blanks, ending with a full
    // stop: ë from the name, then 中 and 文 from the comment.
    QVERIFY2(messages.Asked[0].Text.contains(QStringLiteral("нет знаков: ë 中 文.")),
             qPrintable(messages.Asked[0].Text));
    QCOMPARE(s.Load("X").Name, std::string("Zo?"));
    QCOMPARE(s.Load("X").Comment, std::string("?? и русский"));
}
