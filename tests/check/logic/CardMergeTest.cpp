/*
 * Builds a storage in which two cards describe one man, merges the second card into the first with
 * MergeCards, and checks the merged card, the cards linked to it, its files and its details
 * against the chosen fields. Each test starts from MakeTwoCardsOfOneMan in a fresh TTestFolder.
 * Defaults reads both cards to get the default choices. MergeIntoA passes a callback that moves
 * the second folder out of the storage, and its result tells MergeCards whether the folder went.
 * The last test counts one merge's write-like steps, fails the merge at each step in turn, replays
 * the journal and requires the storage to match either its state before the merge or the finished
 * merge.
 */
#include "check/logic/CardMerge.h"

#include "check/logic/TreeCheck.h"
#include "common/TestFolder.h"
#include "store/CardDetails.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/FaultInjection.h"
#include "store/ListText.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Identifiers are ASCII, so that a search of every file's bytes finds them
// whatever the file's encoding.
void Card(const TTestFolder &folder, const std::string &id, int sex, const std::string &father = "",
          const std::string &mother = "", const std::vector<std::string> &spouses = {},
          const std::vector<std::string> &children = {})
{
    // The folder is made before SavePerson writes into it, so every card gets its own folder under
    // the storage, even a card with no links.
    fs::create_directories(folder.Storage() + "/" + id);
    TPersonRecord r;
    r.Identifier = id;
    r.Name = id;
    r.Sex = sex;
    r.Father = father;
    r.Mother = mother;
    r.Spouses = JoinList(spouses);
    r.Children = JoinList(children);
    SavePerson(folder.Storage(), r);
}

// Two cards of one man: each with its own father, its own wife and child;
// the mother is the same. A godfather's card names the second in its details.
void MakeTwoCardsOfOneMan(const TTestFolder &folder)
{
    // The links are written from both sides, so the storage starts consistent. f1 lists only
    // ivan_a, f2 lists only ivan_b, m1 lists both, and each wife and child points back to one
    // card. The first test later expects f2's list to be empty, because the first card's father is
    // kept.
    Card(folder, "f1", 1, "", "", {}, {"ivan_a"});
    Card(folder, "f2", 1, "", "", {}, {"ivan_b"});
    Card(folder, "m1", 2, "", "", {}, {"ivan_a", "ivan_b"});
    Card(folder, "w1", 2, "", "", {"ivan_a"}, {"c1"});
    Card(folder, "w2", 2, "", "", {"ivan_b"}, {"c2"});
    Card(folder, "c1", 1, "ivan_a", "w1");
    Card(folder, "c2", 2, "ivan_b", "w2");
    Card(folder, "g", 1);
    Card(folder, "ivan_a", 1, "f1", "m1", {"w1"}, {"c1"});
    Card(folder, "ivan_b", 1, "f2", "m1", {"w2"}, {"c2"});

    // These fields are set after the links so that the two cards differ. The names differ and the
    // surname matches. Only the second card has a patronymic and only the first a comment, and the
    // first card's birthday has no day or month.
    TPersonRecord a = LoadPerson("ivan_a", folder.Storage());
    a.Name = "Иван";
    a.Surname = "Смирнов";
    a.Birthday = "00.00.1850";
    a.Comment = "из метрики";
    SavePerson(folder.Storage(), a);
    TPersonRecord b = LoadPerson("ivan_b", folder.Storage());
    b.Name = "Иоанн";
    b.Surname = "Смирнов";
    b.Patronymic = "Петрович";
    b.Birthday = "12.03.1850";
    SavePerson(folder.Storage(), b);

    // Both cards get a scan of the same name with different bytes, so the merge must rename one of
    // them. Only the second card has pismo.txt, and each card has its own photo and biography.
    const std::string sa = folder.Storage() + "/ivan_a", sb = folder.Storage() + "/ivan_b";
    fs::create_directories(sa + "/documents");
    fs::create_directories(sb + "/documents");
    TTestFolder::WriteBytes(sa + "/documents/metrika.jpg", "scan A");
    TTestFolder::WriteBytes(sb + "/documents/metrika.jpg", "scan B");
    TTestFolder::WriteBytes(sb + "/documents/pismo.txt", "letter");
    TTestFolder::WriteBytes(sa + "/photo.jpg", "photo A");
    TTestFolder::WriteBytes(sb + "/photo.jpg", "photo B");
    TTestFolder::WriteBytes(sa + "/biography.txt", "Жил в Твери.");
    TTestFolder::WriteBytes(sb + "/biography.txt", "Служил в Москве.");

    // The second card's baptism, cited with the scan that shares a name with the first's.
    TTestFolder::WriteBytes(sb + "/details.txt",
                            "[Event1]\r\nKind=крещение\r\nDate=14.03.1850\r\nPlace=с. Покровское\r\n\r\n"
                            "[Event1.Participant1]\r\nRole=восприемник\r\nCard=g\r\nName=G\r\n\r\n"
                            "[Event1.Citation1]\r\nSource=1\r\nLeaf=56 об.\r\nScan1=metrika.jpg\r\n\r\n"
                            "[Source1]\r\nArchive=ЦГИА СПб\r\nFond=19\r\n");
    // g's details name ivan_b as a participant. If a merge left that reference unchanged, the gone
    // identifier would stay in another card's file, and the first test's byte search over the
    // snapshot would catch it.
    TTestFolder::WriteBytes(folder.Storage() + "/g/details.txt",
                            "[Event1]\r\nKind=крещение\r\nDate=14.03.1850\r\n\r\n"
                            "[Event1.Participant1]\r\nRole=крестник\r\nCard=ivan_b\r\nName=Иоанн\r\n");
}

// Every file and folder of the storage with its bytes.
std::map<std::string, std::string> Snapshot(const std::string &storage)
{
    // Names are relative to the storage, so snapshots of two different test folders compare equal.
    // Each directory gets an entry ending in a slash with no bytes, so a folder left or removed
    // changes the map just as a file would.
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(storage)) {
        const std::string name = fs::relative(entry.path(), storage).string();
        if (entry.is_directory()) {
            files[name + "/"];
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[name] = bytes.str();
    }
    return files;
}

std::string FileText(const std::string &path)
{
    // Reads the file in binary, so line endings such as the CRLF between merged biographies are
    // compared exactly as written.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool JournalLeft()
{
    // The error_code overload makes a missing journal folder count as no journal left instead of
    // throwing.
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(JournalFolder(), ec))
        if (entry.path().extension() == ".journal")
            return true;
    return false;
}

TMergeOutcome MergeIntoA(const std::string &storage, const TMergeChoices &choices)
{
    // The callback moves ivan_b to a sibling path beside the storage, outside the snapshot's
    // reach, and reports whether the rename succeeded. MergeCards reports Done only when this
    // returns true.
    return MergeCards(storage, "ivan_a", "ivan_b", choices, [&] {
        return std::rename((storage + "/ivan_b").c_str(), (storage + "-trash").c_str()) == 0;
    });
}

TMergeChoices Defaults(const std::string &storage)
{
    // With the first test's cards, the defaults take Name from both cards and take Father and
    // Birthday from the first.
    return DefaultMergeChoices(ReadMergeCard(storage, "ivan_a"), ReadMergeCard(storage, "ivan_b"));
}

TEST(CardMerge, OneCardWithTheUnionOfLinksAndNothingNamesTheGoneFolder)
{
    TTestFolder folder;
    MakeTwoCardsOfOneMan(folder);
    const std::string storage = folder.Storage();
    const TMergeChoices choices = Defaults(storage);
    EXPECT_EQ(choices[TMergeField::Name], TMergeTake::Both);
    EXPECT_EQ(choices[TMergeField::Father], TMergeTake::First);
    EXPECT_EQ(choices[TMergeField::Birthday], TMergeTake::First);

    // A finished merge must remove the second folder and leave no journal behind.
    const TMergeOutcome outcome = MergeIntoA(storage, choices);
    ASSERT_TRUE(outcome.Done);
    EXPECT_TRUE(outcome.Unread.empty());
    EXPECT_FALSE(fs::exists(storage + "/ivan_b"));
    EXPECT_FALSE(JournalLeft());

    const TPersonRecord a = LoadPerson("ivan_a", storage);
    // Taking Name from both joins the two values with a comma, first card first. The patronymic,
    // which only the second card has, reaches the merged card under the default choices.
    EXPECT_EQ(a.Name, "Иван,Иоанн");
    EXPECT_EQ(a.Surname, "Смирнов");
    EXPECT_EQ(a.Patronymic, "Петрович");
    EXPECT_EQ(a.Birthday, "00.00.1850");
    EXPECT_EQ(a.Father, "f1");
    EXPECT_EQ(a.Mother, "m1");
    EXPECT_EQ(SplitList(a.Spouses), (std::vector<std::string>{"w1", "w2"}));
    EXPECT_EQ(SplitList(a.Children), (std::vector<std::string>{"c1", "c2"}));
    // Every back-link now names ivan_a. m1 lists ivan_a once, because both former children became
    // one card.
    EXPECT_EQ(LoadPerson("c2", storage).Father, "ivan_a");
    EXPECT_EQ(LoadPerson("w2", storage).Spouses, "ivan_a\r\n");
    EXPECT_EQ(LoadPerson("m1", storage).Children, "ivan_a\r\n");
    EXPECT_EQ(LoadPerson("f2", storage).Children, "");  // the father not chosen

    // No file of any card names the gone folder, and the check finds nothing one-sided.
    for (const auto &[name, bytes] : Snapshot(storage))
        EXPECT_EQ(bytes.find("ivan_b"), std::string::npos) << name;
    // Only link findings are ruled out here. Date, duplicate or other kinds of finding may still
    // be reported for the merged tree.
    for (const TFinding &finding : CheckTree(storage).Findings)
        EXPECT_TRUE(finding.Kind != TFindingKind::OneSidedChild && finding.Kind != TFindingKind::OneSidedParent &&
                    finding.Kind != TFindingKind::OneSidedSpouse && finding.Kind != TFindingKind::MissingCard)
            << finding.Text;

    // Documents, photo and biography of both: a name taken gets a number, and
    // the citation follows its scan; the photo not chosen is a document.
    const std::string sa = storage + "/ivan_a";
    // metrika.jpg existed on both cards, so the second card's copy gets " (2)" before its
    // extension, and the baptism's citation must follow it to the new name.
    EXPECT_EQ(FileText(sa + "/documents/metrika.jpg"), "scan A");
    EXPECT_EQ(FileText(sa + "/documents/metrika (2).jpg"), "scan B");
    EXPECT_EQ(FileText(sa + "/documents/pismo.txt"), "letter");
    EXPECT_EQ(FileText(sa + "/photo.jpg"), "photo A");
    EXPECT_EQ(FileText(sa + "/documents/photo.jpg"), "photo B");
    // The two biographies are joined in card order, with a blank CRLF line between them.
    EXPECT_EQ(FileText(sa + "/biography.txt"), "Жил в Твери.\r\n\r\nСлужил в Москве.");
    const TCardDetails details = ReadCardDetails(storage, "ivan_a");
    // The card's birth; the other card's date is kept as a second birth; the baptism.
    ASSERT_EQ(details.Events.size(), 3u);
    EXPECT_EQ(details.Events[1].Kind, TEventKind::Birth);
    EXPECT_EQ(details.Events[1].Date, PlainDateValue("12.03.1850"));
    const TEvent &baptism = details.Events[2];
    EXPECT_EQ(baptism.Kind, TEventKind::Baptism);
    ASSERT_EQ(baptism.Citations.size(), 1u);
    EXPECT_EQ(baptism.Citations[0].Scans, std::vector<std::string>{"metrika (2).jpg"});
    ASSERT_EQ(details.Sources.size(), 1u);
    EXPECT_EQ(details.Sources[0].Fond, "19");
    EXPECT_EQ(ReadCardDetails(storage, "g").Events[0].Participants[0].Card, "ivan_a");
}

TEST(CardMerge, ChoicesTakeTheOtherCardsFields)
{
    TTestFolder folder;
    MakeTwoCardsOfOneMan(folder);
    const std::string storage = folder.Storage();
    TMergeChoices choices = Defaults(storage);
    // Each choice flips one field. Father from the second card moves the child link from f1 to f2,
    // and the photo not chosen, here the first card's, becomes a document. Biography First keeps
    // only the first card's text.
    choices[TMergeField::Name] = TMergeTake::Second;
    choices[TMergeField::Birthday] = TMergeTake::Second;
    choices[TMergeField::Father] = TMergeTake::Second;
    choices[TMergeField::Photo] = TMergeTake::Second;
    choices[TMergeField::Biography] = TMergeTake::First;
    ASSERT_TRUE(MergeIntoA(storage, choices).Done);

    const TPersonRecord a = LoadPerson("ivan_a", storage);
    EXPECT_EQ(a.Name, "Иоанн");
    EXPECT_EQ(a.Birthday, "12.03.1850");
    EXPECT_EQ(a.Father, "f2");
    EXPECT_EQ(LoadPerson("f2", storage).Children, "ivan_a\r\n");
    EXPECT_EQ(LoadPerson("f1", storage).Children, "");
    EXPECT_EQ(FileText(storage + "/ivan_a/photo.jpg"), "photo B");
    EXPECT_EQ(FileText(storage + "/ivan_a/documents/photo.jpg"), "photo A");
    EXPECT_EQ(FileText(storage + "/ivan_a/biography.txt"), "Жил в Твери.");
    EXPECT_EQ(ReadCardDetails(storage, "ivan_a").Events[0].Kind, TEventKind::Birth);
    // LoadCardDetails also takes the record, and its first event carries the second card's
    // birthday, which is now the card's own.
    EXPECT_EQ(LoadCardDetails(storage, a).Events[0].Date, PlainDateValue("12.03.1850"));
}

TEST(CardMerge, NothingChangesWhenTheFolderStaysOrACardIsMissing)
{
    TTestFolder folder;
    MakeTwoCardsOfOneMan(folder);
    const std::string storage = folder.Storage();
    // One snapshot covers four calls. A callback that returns false, an unknown card, the same
    // card twice, and an identifier with a path step must each leave every byte unchanged and no
    // journal behind.
    const auto before = Snapshot(storage);
    const TMergeChoices choices = Defaults(storage);
    // A false callback means the folder stayed, so the merge reports not done instead of throwing.
    EXPECT_FALSE(MergeCards(storage, "ivan_a", "ivan_b", choices, [] { return false; }).Done);
    EXPECT_THROW(MergeCards(storage, "ivan_a", "nobody", choices, [] { return true; }), TStoreError);
    EXPECT_THROW(MergeCards(storage, "ivan_a", "ivan_a", choices, [] { return true; }), TStoreError);
    EXPECT_THROW(MergeCards(storage, "ivan_a", "../x", choices, [] { return true; }), TStoreError);
    EXPECT_EQ(Snapshot(storage), before);
    EXPECT_FALSE(JournalLeft());
}

// A fault at any write-like step (a full disk, or the program killed there)
// leaves the storage as it was or, once the journal is replayed, merged.
TEST(CardMerge, AFaultAtAnyStepLeavesAllOrNothing)
{
    std::map<std::string, std::string> before, after;
    int steps = 0;
    {
        TTestFolder folder;
        MakeTwoCardsOfOneMan(folder);
        before = Snapshot(folder.Storage());
        const TMergeChoices choices = Defaults(folder.Storage());
        // ArmStoreFault(0, 0) fails no step and only counts. The count bounds the loop below, and
        // the counted run's snapshot is the only state a faulted run may reach other than the
        // original.
        ArmStoreFault(0, 0);  // count only
        MergeIntoA(folder.Storage(), choices);
        steps = StoreFaultSteps();
        DisarmStoreFault();
        after = Snapshot(folder.Storage());
    }
    // More than ten counted steps confirms that the counter saw the merge's writes, so the loop
    // below tries more than a few of them.
    ASSERT_GT(steps, 10);
    // Error 0 stands for the program being killed at that step, and ENOSPC for a full disk at that
    // step. Each kind is tried at every counted step, each time on a freshly built storage.
    for (const int error : {0, ENOSPC}) {
        int asBefore = 0, asAfter = 0;
        for (int step = 1; step <= steps; ++step) {
            TTestFolder folder;
            MakeTwoCardsOfOneMan(folder);
            const std::string storage = folder.Storage();
            const TMergeChoices choices = Defaults(storage);
            if (error == 0) {
                // The killed case runs in a forked child. The parent waits, then inspects whatever
                // the child left on disk.
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                // The child leaves through _exit whether the merge returns or throws. _exit does
                // not unwind, so no local destructor runs in the child, including the test
                // folder's.
                if (child == 0) {
                    ArmStoreFault(step, 0);
                    try {
                        MergeIntoA(storage, choices);
                    } catch (...) {
                    }
                    ::_exit(0);
                }
                ::waitpid(child, nullptr, 0);
            } else {
                // With ENOSPC the merge runs in this process. The failing step is expected to
                // throw TStoreError, and the fault is disarmed before the replay.
                ArmStoreFault(step, error);
                try {
                    MergeIntoA(storage, choices);
                } catch (const TStoreError &) {
                }
                DisarmStoreFault();
            }
            // Replay runs as the program would on its next open. It may throw, but it must leave
            // no journal file either way.
            try {
                ReplayJournal(storage);
            } catch (const TStoreError &) {
            }
            EXPECT_FALSE(JournalLeft()) << "step " << step;
            const auto now = Snapshot(storage);
            // Any storage matching neither snapshot is a half-done merge. Both counters must end
            // above zero, so some faults keep the old storage and others let the merge complete.
            if (now == before)
                ++asBefore;
            else if (now == after)
                ++asAfter;
            else
                ADD_FAILURE() << (error ? "ENOSPC" : "kill") << " at step " << step << " left a half-done merge";
        }
        EXPECT_GT(asBefore, 0);
        EXPECT_GT(asAfter, 0);
    }
}

}  // namespace
