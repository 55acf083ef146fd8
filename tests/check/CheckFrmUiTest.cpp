/*
 * Tests the tree-check window through its Qt widgets. Each test writes cards into a fresh
 * temporary folder, opens TFrmCheck on that storage, runs the check and drives the findings tree
 * and the repair, save, merge and editor actions. TDialogRecorder captures each message box and
 * gives the answer the test chose, while WhenModal acts inside a modal window the action opens.
 * init and cleanup give each test its own folder and recorder, and cleanup drops the recorder
 * before the folder. Most tests share MakeFaultyStorage, whose cards yield four findings in three
 * groups.
 */
#include "check/CheckFrm.h"
#include "check/MergeFrm.h"
#include "app/ViewerFrm.h"
#include "editor/CardFrm.h"

#include "common/DialogRecorder.h"
#include "common/Modal.h"
#include "common/TestFolder.h"
#include "store/CardStore.h"
#include "store/ListText.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace {

// A card file with the given lines after "[Main]".
std::string Card(const char *lines) { return std::string("[Main]\r\n") + lines; }

QTreeWidgetItem *FindingItem(TFrmCheck &window, TFindingKind kind, int row = 0)
{
    // FindingKindTitle gives UTF-8 bytes with a size. Groups are matched by prefix because the
    // group text holds more than the title.
    const QString title = QString::fromUtf8(FindingKindTitle(kind).data(), qsizetype(FindingKindTitle(kind).size()));
    for (int i = 0; i < window.TrVwFindings->topLevelItemCount(); ++i)
        if (window.TrVwFindings->topLevelItem(i)->text(0).startsWith(title))
            return window.TrVwFindings->topLevelItem(i)->child(row);
    return nullptr;
}

} // namespace

class CheckFrmUiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestFolder> folder;
    std::unique_ptr<TDialogRecorder> dialogs;

    // A picker that declines every choice, so the card editor never receives a chosen person.
    const TPersonPicker noPicker = [](QWidget *, std::string &) { return false; };

    // Two one-sided spouse links, a link to a missing card and a loop.
    void MakeFaultyStorage()
    {
        // A lists B as a spouse, but B lists nobody.
        folder->MakeCard("A", Card("Name=Анна\r\nSex=2\r\n[Spouses]\r\nSpouse0=B\r\n").c_str());
        folder->MakeCard("B", Card("Name=Борис\r\nSex=1\r\n").c_str());
        // C also names B, plus "gone", which has no card: two one-sided spouses and one missing
        // card.
        folder->MakeCard("C", Card("Sex=1\r\n[Spouses]\r\nSpouse0=B\r\nSpouse1=gone\r\n").c_str());
        // D and E are each other's father and child, a loop. Together with the cards above, this
        // gives 4 findings in 3 groups.
        folder->MakeCard("D", Card("Sex=1\r\nFather=E\r\n[Children]\r\nChild0=E\r\n").c_str());
        folder->MakeCard("E", Card("Sex=1\r\nFather=D\r\n[Children]\r\nChild0=D\r\n").c_str());
    }

private slots:
    void init()
    {
        folder = std::make_unique<TTestFolder>();
        dialogs = std::make_unique<TDialogRecorder>();
    }
    void cleanup()
    {
        // The recorder is dropped before the folder is removed.
        dialogs.reset();
        folder.reset();
    }

    void FindingsAreGroupedAndCounted()
    {
        MakeFaultyStorage();
        TFrmCheck window(folder->Storage(), CardEditorWith(noPicker));
        QVERIFY(window.RunCheck());
        QCOMPARE(window.TrVwFindings->topLevelItemCount(), 3);
        // A child at row 1 proves the group holds at least two one-sided spouse findings.
        QVERIFY(FindingItem(window, TFindingKind::OneSidedSpouse, 1));
        QVERIFY(FindingItem(window, TFindingKind::MissingCard));
        QVERIFY(FindingItem(window, TFindingKind::Loop)->text(0).contains(QStringLiteral("[D]")));
        QCOMPARE(window.LblSummary->text(), QStringLiteral("Карточек: 5, замечаний: 4."));
        // Every control can be named by a screen reader.
        for (QWidget *w : window.findChildren<QWidget *>())
            if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(&window))
                QVERIFY2(!w->accessibleName().isEmpty() || !w->property("text").toString().isEmpty(),
                         qPrintable(w->objectName()));
    }

    void RepairIsAskedFirstAndWritesThroughTheLinks()
    {
        MakeFaultyStorage();
        TFrmCheck window(folder->Storage(), CardEditorWith(noPicker));
        QVERIFY(window.RunCheck());
        window.show();

        // The loop has no repair.
        window.TrVwFindings->setCurrentItem(FindingItem(window, TFindingKind::Loop));
        // A loop has no automatic repair, so neither repair button may be enabled for it.
        QVERIFY(!window.BtnRepair->isEnabled());
        QVERIFY(!window.BtnRepairAll->isEnabled());

        // "No" writes nothing.
        window.TrVwFindings->setCurrentItem(FindingItem(window, TFindingKind::MissingCard));
        QVERIFY(window.BtnRepair->isEnabled());
        // The bytes are saved beforehand to prove that a declined repair leaves the file
        // untouched.
        const std::string before = TTestFolder::ReadBytes(folder->Storage() + "/C/person.ini");
        QTest::mouseClick(window.BtnRepair, Qt::LeftButton);
        QCOMPARE(dialogs->Asked.size(), 1);
        QCOMPARE(dialogs->Asked[0].Kind, TDialogKind::Question);
        // The question says what will be written.
        QVERIFY2(dialogs->Asked[0].Text.contains(QStringLiteral("Из списка супругов карточки «C» будет убран «gone»")),
                 qPrintable(dialogs->Asked[0].Text));
        QCOMPARE(TTestFolder::ReadBytes(folder->Storage() + "/C/person.ini"), before);
        QVERIFY(!window.CardsChanged());

        dialogs->AnswerYes = true;
        QTest::mouseClick(window.BtnRepair, Qt::LeftButton);
        // Once confirmed, the repair writes C's card: only B stays, followed by the list's CRLF
        // terminator.
        QCOMPARE(LoadPerson("C", folder->Storage()).Spouses, std::string("B\r\n"));
        QVERIFY(!FindingItem(window, TFindingKind::MissingCard));
        QVERIFY(window.CardsChanged());

        // All of a kind, chosen by its group.
        QTreeWidgetItem *spouses = FindingItem(window, TFindingKind::OneSidedSpouse)->parent();
        window.TrVwFindings->setCurrentItem(spouses);
        QVERIFY(!window.BtnRepair->isEnabled());
        QTest::mouseClick(window.BtnRepairAll, Qt::LeftButton);
        // Three questions so far: the declined one, the confirmed one, and this single question
        // covering both findings.
        QCOMPARE(dialogs->Asked.size(), 3);
        QVERIFY(dialogs->Asked[2].Text.contains(QStringLiteral("(2)")));
        QCOMPARE(dialogs->Asked[2].Text.count(QStringLiteral("В список супругов карточки")), 2);
        // B now lists both A and C, so each one-sided link was written on the other side.
        const std::vector<std::string> bSpouses = SplitList(LoadPerson("B", folder->Storage()).Spouses);
        QCOMPARE(bSpouses.size(), std::size_t(2));
        QCOMPARE(window.LblSummary->text(), QStringLiteral("Карточек: 5, замечаний: 1."));
        // CheckTree re-reads the storage independently and finds only the loop left.
        QVERIFY(CheckTree(folder->Storage()).Findings.size() == 1);
    }

    void SavedTextHoldsWhatIsShown()
    {
        MakeFaultyStorage();
        TFrmCheck window(folder->Storage(), CardEditorWith(noPicker));
        QVERIFY(window.RunCheck());
        const std::string path = folder->Path() + "/findings.txt";
        // An existing file with "old" content must be replaced by the saved text.
        TTestFolder::WriteBytes(path, "old");
        dialogs->ChosenPath = QString::fromStdString(path);
        QTest::mouseClick(window.BtnSave, Qt::LeftButton);
        const std::string text = TTestFolder::ReadBytes(path);
        // The saved file equals FindingsText built from the report the window shows.
        QCOMPARE(text, FindingsText(folder->Storage(), window.Report()));

        // A file that cannot be written: the old one stays and the user hears why.
        dialogs->ChosenPath = QString::fromStdString(folder->Path() + "/no such folder/findings.txt");
        QTest::mouseClick(window.BtnSave, Qt::LeftButton);
        QCOMPARE(dialogs->Asked.last().Kind, TDialogKind::Error);
    }

    void DoubleClickOpensTheCardInTheEditor()
    {
        MakeFaultyStorage();
        TFrmCheck window(folder->Storage(), CardEditorWith(noPicker));
        QVERIFY(window.RunCheck());
        window.show();
        bool seen = false;
        // The handler is registered before the action that opens the modal editor; seen becomes
        // true once it ran. Rejecting the editor must leave CardsChanged false.
        WhenModal<TFrmCard>([&](TFrmCard &editor) {
            editor.reject();
        }, &seen);
        QTreeWidgetItem *item = FindingItem(window, TFindingKind::MissingCard);
        window.FindingDblClick(item);
        QVERIFY(seen);
        QVERIFY(!window.CardsChanged());
    }

    void LimitsOfTheWindowReachTheCheck()
    {
        // A life from 1800 to 1912 spans 112 years, over the default limit of 110, so there is one
        // finding; at 120 it disappears.
        folder->MakeCard("A", Card("Birthday=01.01.1800\r\nObit=00.00.1912\r\n").c_str());
        TFrmCheck window(folder->Storage(), CardEditorWith(noPicker));
        QCOMPARE(window.SpnLife->value(), 110);
        QVERIFY(window.RunCheck());
        QCOMPARE(window.TrVwFindings->topLevelItemCount(), 1);
        window.SpnLife->setValue(120);
        QTest::mouseClick(window.BtnCheck, Qt::LeftButton);
        QCOMPARE(window.TrVwFindings->topLevelItemCount(), 0);
        QCOMPARE(window.LblSummary->text(), QStringLiteral("Карточек: 1. Замечаний нет."));
        // Thresholds() holds state that outlives the window, so it is reset for the tests that
        // follow.
        TFrmCheck::Thresholds() = TCheckThresholds{};
    }

    // A likely duplicate is merged from its finding: the window shows both
    // cards with the differing fields marked and open to a choice.
    void DuplicatesAreMergedFromTheFinding()
    {
        // Two cards share surname, name and sex. Only e1's birthday lacks day and month, and only
        // e2 has a comment.
        for (const char *id : {"e1", "e2"}) {
            folder->MakeCard(id);
            TPersonRecord r;
            r.Identifier = id;
            r.Surname = "Смирнова";
            r.Name = "Евдокия";
            r.Sex = 2;
            r.Birthday = std::string(id) == "e1" ? "00.00.1850" : "05.05.1850";
            r.Comment = std::string(id) == "e2" ? "вдова" : "";
            SavePerson(folder->Storage(), r);
        }
        TFrmCheck window(folder->Storage(), CardEditorWith(noPicker));
        QVERIFY(window.RunCheck());
        QTreeWidgetItem *item = FindingItem(window, TFindingKind::LikelyDuplicate);
        QVERIFY(item);
        // Merge stays disabled until a duplicate finding is selected.
        QVERIFY(!window.BtnMerge->isEnabled());
        window.TrVwFindings->setCurrentItem(item);
        QVERIFY(window.BtnMerge->isEnabled());

        bool seen = false, shown = false;
        WhenModal<TFrmMerge>(
            [&](TFrmMerge &merge) {
                const auto at = [](TMergeField f) { return std::size_t(f); };
                // The equal surname offers no choice, while the differing birthday and comment do;
                // the comment defaults to taking both.
                shown = merge.FirstId() == "e1" && merge.SecondId() == "e2" &&
                        !merge.CmbBxTake[at(TMergeField::Surname)]->isEnabled() &&
                        merge.CmbBxTake[at(TMergeField::Birthday)]->isEnabled() &&
                        merge.CmbBxTake[at(TMergeField::Comment)]->isEnabled() &&
                        merge.Choices()[TMergeField::Comment] == TMergeTake::Both &&
                        merge.LblFirstValue[at(TMergeField::Birthday)]->accessibleName().contains(
                            QStringLiteral("различается"));
                // Swapping makes e2 the first card. After the merge, e1's folder is gone and e2
                // keeps the full birthday and the comment.
                merge.BtnSwap->click();
                shown = shown && merge.FirstId() == "e2";
                merge.BtnMerge->click();
            },
            &seen);
        window.BtnMerge->click();
        QVERIFY(seen);
        QVERIFY(shown);
        QVERIFY(window.CardsChanged());
        QVERIFY(!QFileInfo::exists(QString::fromStdString(folder->Storage() + "/e1")));
        const TPersonRecord kept = LoadPerson("e2", folder->Storage());
        QCOMPARE(kept.Birthday, std::string("05.05.1850"));
        QCOMPARE(kept.Comment, std::string("вдова"));
        QVERIFY(!FindingItem(window, TFindingKind::LikelyDuplicate));
    }

    void MainWindowHasTheCommand()
    {
        TFrmViewer viewer;
        // The command sits in the tree menu and is enabled without any storage opened first.
        QVERIFY(viewer.miTree->actions().contains(viewer.ActnTreeCheck));
        QCOMPARE(viewer.ActnTreeCheck->text(), QStringLiteral("Про&верить древо..."));
        QVERIFY(viewer.ActnTreeCheck->isEnabled());
        bool seen = false;
        WhenModal<TFrmCheck>([&](TFrmCheck &window) { window.BtnClose->click(); }, &seen);
        viewer.ActnTreeCheck->trigger();
        QVERIFY(seen);
    }
};

QTEST_MAIN(CheckFrmUiTest)
#include "CheckFrmUiTest.moc"
