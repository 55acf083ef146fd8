#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/FileIO.h"
#include "store/Links.h"
#include "store/ListText.h"
#include "store/RemoveCard.h"
#include "store/StoreError.h"
#include "store/Transaction.h"
#include "store/Trash.h"
#include "store/FaultInjection.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/TestFolder.h"
#include "store/Cp1251.h"

namespace fs = std::filesystem;

namespace {

std::string Ini(const std::string &father, const std::string &mother, int sex, std::vector<std::string> spouses,
                std::vector<std::string> children, const std::string &name = "")
{
    std::string text = "[Main]\r\nName=" + Cp1251(name) + "\r\nSex=" + std::to_string(sex) + "\r\nFather=" +
                       Cp1251(father) + "\r\nMother=" + Cp1251(mother) + "\r\n";
    text += "\r\n[Spouses]\r\n";
    for (std::size_t i = 0; i < spouses.size(); ++i)
        text += "Spouse" + std::to_string(i) + "=" + Cp1251(spouses[i]) + "\r\n";
    text += "\r\n[Children]\r\n";
    for (std::size_t i = 0; i < children.size(); ++i)
        text += "Child" + std::to_string(i) + "=" + Cp1251(children[i]) + "\r\n";
    return text;
}

// A family around "Иван" whose links are all two-sided.
void MakeFamily(const TTestFolder &folder)
{
    folder.MakeCard("Иван", Ini("Отец", "Мать", 1, {"Жена"}, {"Сын"}, "Иван").c_str());
    folder.MakeCard("Отец", Ini("", "", 1, {}, {"Иван"}).c_str());
    folder.MakeCard("Отчим", Ini("", "", 1, {}, {}).c_str());
    folder.MakeCard("Мать", Ini("", "", 2, {}, {"Иван"}).c_str());
    folder.MakeCard("Жена", Ini("", "", 2, {"Первый муж", "Иван"}, {"Сын"}).c_str());
    folder.MakeCard("Первый муж", Ini("", "", 1, {"Жена"}, {}).c_str());
    folder.MakeCard("Вторая жена", Ini("", "", 2, {}, {}).c_str());
    folder.MakeCard("Сын", Ini("Иван", "Жена", 1, {}, {}).c_str());
    folder.MakeCard("Дочь", Ini("", "", 2, {}, {}).c_str());
}

// The save the editor makes of "Иван": a new folder name, another father, a
// second wife, a daughter, and a biography.
TCardSavePlan PlanFamilySave(const std::string &storage)
{
    const TPersonRecord old = LoadPerson("Иван", storage);
    TPersonRecord edited = old;
    edited.Identifier = "Иван Петров";
    edited.Father = "Отчим";
    edited.Spouses = "Жена\r\nВторая жена\r\n";
    edited.Children = "Сын\r\nДочь\r\n";
    const std::string biography = "Родился.\r\n";
    return PlanCardSave(storage, old, edited, &biography);
}

// Every file of the storage folder by its path; temporary files apart.
std::map<std::string, std::string> Snapshot(const std::string &storage, int *temporaries = nullptr)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(storage)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") && name.ends_with(".tmp")) {
            if (temporaries)
                ++*temporaries;
            continue;
        }
        files[fs::relative(entry.path(), storage).string()] = TTestFolder::ReadBytes(entry.path().string());
    }
    return files;
}

// The links that are not two-sided, as "card: text".
std::vector<std::string> BrokenLinks(const std::string &storage)
{
    std::vector<std::string> broken;
    auto names = [](const std::string &list, const std::string &id) {
        for (const std::string &e : SplitList(list))
            if (SameIdentifier(e, id))
                return true;
        return false;
    };
    for (const std::string &id : ListCardFolders(storage)) {
        const TPersonRecord card = LoadPerson(id, storage);
        for (const std::string *parent : {&card.Father, &card.Mother}) {
            if (parent->empty())
                continue;
            if (!fs::is_directory(storage + "/" + *parent))
                broken.push_back(id + ": parent " + *parent + " missing");
            else if (!names(LoadPerson(*parent, storage).Children, id))
                broken.push_back(id + ": parent " + *parent + " lacks the child");
        }
        for (const std::string &child : SplitList(card.Children)) {
            if (!fs::is_directory(storage + "/" + child)) {
                broken.push_back(id + ": child " + child + " missing");
                continue;
            }
            const TPersonRecord c = LoadPerson(child, storage);
            if (c.Father != id && c.Mother != id)
                broken.push_back(id + ": child " + child + " names another parent");
        }
        for (const std::string &spouse : SplitList(card.Spouses)) {
            if (!fs::is_directory(storage + "/" + spouse))
                broken.push_back(id + ": spouse " + spouse + " missing");
            else if (!names(LoadPerson(spouse, storage).Spouses, id))
                broken.push_back(id + ": spouse " + spouse + " one-sided");
        }
    }
    return broken;
}

bool JournalLeft()
{
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(JournalFolder(), ec))
        if (entry.path().extension() == ".journal")
            return true;
    return false;
}

}  // namespace

TEST(CardSave, PlansEveryCardAndCommitsThemAsOne)
{
    TTestFolder folder;
    MakeFamily(folder);
    const std::string storage = folder.Storage();
    const auto before = Snapshot(storage);

    const TCardSavePlan plan = PlanFamilySave(storage);
    EXPECT_EQ(Snapshot(storage), before);  // planning writes nothing
    EXPECT_FALSE(plan.RenameRefused);
    EXPECT_EQ(plan.Saved.Identifier, "Иван Петров");
    EXPECT_EQ(plan.Change.RenameFrom, "Иван");
    EXPECT_EQ(plan.Change.RenameTo, "Иван Петров");

    CommitChange(storage, plan.Change);
    EXPECT_FALSE(fs::exists(storage + "/Иван"));
    EXPECT_EQ(LoadPerson("Иван Петров", storage).Father, "Отчим");
    EXPECT_EQ(LoadPerson("Отец", storage).Children, "");
    EXPECT_EQ(LoadPerson("Отчим", storage).Children, "Иван Петров\r\n");
    EXPECT_EQ(LoadPerson("Мать", storage).Children, "Иван Петров\r\n");
    // The wife keeps her first husband, and the new name takes the old one's place.
    EXPECT_EQ(LoadPerson("Жена", storage).Spouses, "Первый муж\r\nИван Петров\r\n");
    EXPECT_EQ(LoadPerson("Вторая жена", storage).Spouses, "Иван Петров\r\n");
    EXPECT_EQ(LoadPerson("Дочь", storage).Father, "Иван Петров");
    EXPECT_EQ(LoadPerson("Сын", storage).Father, "Иван Петров");
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/Иван Петров/biography.txt"), "Родился.\r\n");
    EXPECT_EQ(BrokenLinks(storage), std::vector<std::string>());
    EXPECT_FALSE(JournalLeft());
    // Cards the save does not concern are not written.
    EXPECT_EQ(Snapshot(storage)["Первый муж/person.ini"], before.at("Первый муж/person.ini"));
}

TEST(CardSave, RefusedNamesKeepTheFolder)
{
    TTestFolder folder;
    MakeFamily(folder);
    const std::string storage = folder.Storage();
    fs::create_directory(storage + "/ДРУГОЙ");
    folder.MakeCard("Other");
    const TPersonRecord old = LoadPerson("Иван", storage);
    for (const char *wanted : {"Отец", "Zoë", "a\nb", "OTHER", "..", "x/y", std::string(300, 'x').c_str()}) {
        TPersonRecord edited = old;
        edited.Identifier = wanted;
        const TCardSavePlan plan = PlanCardSave(storage, old, edited, nullptr);
        EXPECT_TRUE(plan.RenameRefused) << wanted;
        EXPECT_EQ(plan.Saved.Identifier, "Иван") << wanted;
        EXPECT_TRUE(plan.Change.RenameFrom.empty()) << wanted;
    }
    // Blank and same-but-for-case names are no rename, and no refusal either.
    for (const char *wanted : {"", "  "}) {
        TPersonRecord edited = old;
        edited.Identifier = wanted;
        const TCardSavePlan plan = PlanCardSave(storage, old, edited, nullptr);
        EXPECT_FALSE(plan.RenameRefused) << wanted;
        EXPECT_EQ(plan.Saved.Identifier, "Иван") << wanted;
    }
}

TEST(CardSave, TellsWhichCharactersTheCodePageCannotHold)
{
    TTestFolder folder;
    MakeFamily(folder);
    const std::string storage = folder.Storage();
    // A related card written by another program in UTF-8: only its links
    // change, and it stays UTF-8, so it loses nothing.
    folder.MakeCard("Zoe", "\xEF\xBB\xBF[Main]\r\nName=Zoë 中\r\nSex=2\r\n");
    const TPersonRecord old = LoadPerson("Иван", storage);
    TPersonRecord edited = old;
    edited.Comment = "Straße № 5";  // ß is lost, № is in the code page
    EXPECT_EQ(PlanCardSave(storage, old, edited, nullptr).LostCharacters, "ß");
    edited.Spouses += "Zoe\r\n";
    const TCardSavePlan plan = PlanCardSave(storage, old, edited, nullptr);
    EXPECT_EQ(plan.LostCharacters, "ß");
    CommitChange(storage, plan.Change);
    const TPersonRecord zoe = LoadPerson("Zoe", storage);
    EXPECT_EQ(zoe.Name, "Zoë 中");
    EXPECT_EQ(zoe.Spouses, "Иван\r\n");
    EXPECT_TRUE(TTestFolder::ReadBytes(storage + "/Zoe/person.ini").starts_with("\xEF\xBB\xBF"));
    edited.Comment.clear();
    edited.Spouses = old.Spouses;
    EXPECT_EQ(PlanCardSave(storage, old, edited, nullptr).LostCharacters, "");
    // Bytes that are no UTF-8 at all are lost too, shown as one replacement character.
    edited.Comment = "\x80 \xD0\xD0";
    EXPECT_EQ(PlanCardSave(storage, old, edited, nullptr).LostCharacters, "\xEF\xBF\xBD");
}

// Runs the operation on a fresh family in a child process killed at random
// moments, replays the journal, and checks that the storage is either wholly
// as before or wholly as after, with every link two-sided. The number of
// kills comes from KINLORE_CRASH_TRIALS (a few dozen by default); no timing is
// asserted, the figures are printed.
static void KillAtRandomMoments(const std::function<void(const std::string &)> &operation)
{
    std::map<std::string, std::string> before, after;
    std::chrono::microseconds time{};
    {
        TTestFolder folder;
        MakeFamily(folder);
        before = Snapshot(folder.Storage());
        const auto start = std::chrono::steady_clock::now();
        operation(folder.Storage());
        time = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        after = Snapshot(folder.Storage());
        ASSERT_EQ(BrokenLinks(folder.Storage()), std::vector<std::string>());
    }
    ASSERT_NE(before, after);

    const char *setting = std::getenv("KINLORE_CRASH_TRIALS");
    const int trials = setting ? std::atoi(setting) : 30;
    std::mt19937 random(20261215);
    int asBefore = 0, asAfter = 0, replayed = 0, broken = 0, temporaries = 0;
    for (int trial = 0; trial < trials; ++trial) {
        TTestFolder folder;
        MakeFamily(folder);
        const std::string storage = folder.Storage();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                operation(storage);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        // Somewhere between before the start and after the end of the operation.
        std::uniform_int_distribution<long> delay(0, time.count() * 3 / 2 + 200);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the operation failed in trial " << trial;

        if (JournalLeft())
            ++replayed;
        ReplayJournal(storage);
        EXPECT_FALSE(JournalLeft());
        const auto now = Snapshot(storage, &temporaries);
        const std::vector<std::string> links = BrokenLinks(storage);
        broken += static_cast<int>(links.size());
        EXPECT_TRUE(links.empty()) << "trial " << trial << ": " << links.front();
        if (now == before)
            ++asBefore;
        else if (now == after)
            ++asAfter;
        else
            ADD_FAILURE() << "trial " << trial << " left a half-done change";
    }
    std::cout << trials << " kills: " << asBefore << " as before, " << asAfter << " as after (" << replayed
              << " finished from the journal), " << broken << " broken links, " << temporaries
              << " temporary files left\n";
    EXPECT_EQ(temporaries, 0);
}

TEST(CardSave, KilledSaveIsAllOrNothingAfterReplay)
{
    KillAtRandomMoments([](const std::string &storage) { CommitChange(storage, PlanFamilySave(storage).Change); });
}

TEST(CardRemoval, KilledRemovalIsAllOrNothingAfterReplay)
{
    // The folder goes in one rename, as into the trash.
    KillAtRandomMoments([](const std::string &storage) {
        RemoveCard(storage, "Иван", [&] { return ::rename((storage + "/Иван").c_str(), (storage + "-trash").c_str()) == 0; });
    });
}

TEST(CardRemoval, NothingIsWrittenWhenTheFolderStays)
{
    TTestFolder folder;
    MakeFamily(folder);
    const auto before = Snapshot(folder.Storage());
    EXPECT_FALSE(RemoveCard(folder.Storage(), "Иван", [] { return false; }));
    EXPECT_THROW(RemoveCard(folder.Storage(), "Иван", []() -> bool { throw TStoreError("no"); }), TStoreError);
    EXPECT_EQ(Snapshot(folder.Storage()), before);
    EXPECT_FALSE(JournalLeft());

    const auto failures = RemoveCard(folder.Storage(), "Иван", [&] { return RemoveFolderTree(folder.Storage() + "/Иван"); });
    ASSERT_TRUE(failures);
    EXPECT_TRUE(failures->empty());
    EXPECT_EQ(LoadPerson("Сын", folder.Storage()).Father, "");
    EXPECT_EQ(LoadPerson("Жена", folder.Storage()).Spouses, "Первый муж\r\n");
    EXPECT_EQ(BrokenLinks(folder.Storage()), std::vector<std::string>());
}

TEST(Journal, AnotherStoragesJournalIsLeftAlone)
{
    TTestFolder folder;
    MakeFamily(folder);
    const std::string storage = folder.Storage();
    fs::create_directories(JournalFolder());
    const std::string other = JournalFolder() + "elsewhere-0000000000000000-1.journal";
    TTestFolder::WriteBytes(other, "kinlore journal 1\n");
    const auto before = Snapshot(storage);
    ReplayJournal(storage);
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(Snapshot(storage), before);
}

TEST(Journal, TemporaryFilesOfAKilledWriteGoWhenTheCardIsNextWritten)
{
    TTestFolder folder;
    const std::string card = folder.MakeCard("Card", "[Main]\r\nName=A\r\n");
    // A process number that surely runs no more: a child that has ended.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = card + "/.person.ini." + std::to_string(child) + "-1-0.tmp";
    const std::string alive = card + "/.person.ini." + std::to_string(::getppid()) + "-1-0.tmp";
    TTestFolder::WriteBytes(dead, "[Main]\r\nName=half");
    TTestFolder::WriteBytes(alive, "[Main]\r\nName=other writer");
    EXPECT_EQ(LoadPerson("Card", folder.Storage()).Name, "A");
    EXPECT_EQ(ListCardFolders(folder.Storage()), std::vector<std::string>{"Card"});

    TPersonRecord record = LoadPerson("Card", folder.Storage());
    record.Name = "B";
    SavePerson(folder.Storage(), record);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));  // its writer may still be at work
    EXPECT_EQ(LoadPerson("Card", folder.Storage()).Name, "B");
}

TEST(Journal, ReplayKeepsACardSavedSinceTheJournalWasWritten)
{
    // A removal's journal left behind (its writer's process number later
    // taken by another program, say), then "Сын" saved on a later run: the
    // replay must not put the journal's older text over that save.
    TTestFolder folder;
    MakeFamily(folder);
    const std::string storage = folder.Storage();
    std::string kept;
    ASSERT_TRUE(RemoveCard(storage, "Иван", [&] {
        for (const auto &entry : fs::directory_iterator(JournalFolder()))
            if (entry.path().extension() == ".journal") {
                kept = entry.path().string();
                fs::create_hard_link(kept, kept + ".kept");  // the same file, its time too
            }
        return ::rename((storage + "/Иван").c_str(), (storage + "-trash").c_str()) == 0;
    }));
    ASSERT_FALSE(kept.empty());
    TPersonRecord son = LoadPerson("Сын", storage);
    son.Name = "Пётр";
    SavePerson(storage, son);
    const std::string saved = TTestFolder::ReadBytes(storage + "/Сын/person.ini");
    const std::string wife = TTestFolder::ReadBytes(storage + "/Жена/person.ini");

    fs::rename(kept + ".kept", kept);
    EXPECT_THROW(ReplayJournal(storage), TStoreError);  // told, not silent
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/Сын/person.ini"), saved);
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/Жена/person.ini"), wife);
    EXPECT_FALSE(JournalLeft());
}

TEST(Journal, ReplayMakesNoRenameOfACardSavedSinceTheJournalWasWritten)
{
    TTestFolder folder;
    MakeFamily(folder);
    const std::string storage = folder.Storage();
    std::string name;  // the journal's name for this storage
    RemoveCard(storage, "Иван", [&] {
        for (const auto &entry : fs::directory_iterator(JournalFolder()))
            if (entry.path().extension() == ".journal")
                name = entry.path().string();
        return false;
    });
    ASSERT_FALSE(name.empty());
    // A save renaming "Сын", cut short before its rename; "Сын" saved since.
    const auto field = [](const std::string &text) { return std::to_string(text.size()) + "\n" + text + "\n"; };
    const std::string newer = TTestFolder::ReadBytes(storage + "/Сын/person.ini");
    TTestFolder::WriteBytes(name, "kinlore journal 1\n" + field(fs::canonical(storage).string()) + field("Сын") +
                                      field("Сын Петров") + field("") + field("1") + field("Сын Петров") +
                                      field("person.ini") + field("[Main]\r\nName=old\r\n") + "end\n");
    fs::last_write_time(name, fs::last_write_time(storage + "/Сын/person.ini") - std::chrono::hours(1));
    EXPECT_THROW(ReplayJournal(storage), TStoreError);
    EXPECT_TRUE(fs::exists(storage + "/Сын"));
    EXPECT_FALSE(fs::exists(storage + "/Сын Петров"));
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/Сын/person.ini"), newer);
    EXPECT_FALSE(JournalLeft());
}

namespace {

// The fault injected at a step: an error, or a kill (0).
struct TFault {
    int Error;
    const char *Name;
};
constexpr TFault Faults[] = {{ENOSPC, "ENOSPC"}, {EIO, "EIO"}, {0, "kill"}};

// The number of write-like steps the operation takes on a fresh family.
int StepsOf(const std::function<void(const std::string &)> &operation)
{
    TTestFolder folder;
    MakeFamily(folder);
    ArmStoreFault(0, 0);  // count only
    operation(folder.Storage());
    const int steps = StoreFaultSteps();
    DisarmStoreFault();
    return steps;
}

// Runs the operation with the fault at the step: in this process for an
// error (what it throws must be a Russian sentence), in a child for a kill.
void RunWithFault(const std::function<void(const std::string &)> &operation, const std::string &storage, int step,
                  const TFault &fault)
{
    if (fault.Error == 0) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ArmStoreFault(step, 0);
            try {
                operation(storage);
            } catch (...) {
            }
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        return;
    }
    ArmStoreFault(step, fault.Error);
    try {
        operation(storage);
    } catch (const TStoreError &error) {
        const std::string text = error.what();
        EXPECT_TRUE(text.find("на диске нет места") != std::string::npos ||
                    text.find("ошибка ввода-вывода") != std::string::npos)
            << text;
    }
    DisarmStoreFault();
}

// Fails the operation at each of its write-like steps in turn with ENOSPC,
// with EIO, and with a kill; the next open (a replay without faults) must
// find the storage either wholly as before or wholly as after, every link
// two-sided and no journal left.
void FailAtEveryStep(const std::function<void(const std::string &)> &operation)
{
    std::map<std::string, std::string> before, after;
    {
        TTestFolder folder;
        MakeFamily(folder);
        before = Snapshot(folder.Storage());
        operation(folder.Storage());
        after = Snapshot(folder.Storage());
    }
    const int steps = StepsOf(operation);
    ASSERT_GT(steps, 5);
    int asBefore = 0, asAfter = 0;
    for (int step = 1; step <= steps; ++step) {
        for (const TFault &fault : Faults) {
            SCOPED_TRACE(std::string(fault.Name) + " at step " + std::to_string(step));
            TTestFolder folder;
            MakeFamily(folder);
            const std::string storage = folder.Storage();
            RunWithFault(operation, storage, step, fault);
            EXPECT_NO_THROW(ReplayJournal(storage));
            EXPECT_FALSE(JournalLeft());
            EXPECT_EQ(BrokenLinks(storage), std::vector<std::string>());
            int temporaries = 0;
            const auto now = Snapshot(storage, &temporaries);
            EXPECT_EQ(temporaries, 0);
            if (now == before)
                ++asBefore;
            else if (now == after)
                ++asAfter;
            else
                ADD_FAILURE() << "a half-done change";
        }
    }
    std::cout << steps << " steps x 3 faults: " << asBefore << " as before, " << asAfter << " as after\n";
}

void SaveFamily(const std::string &storage) { CommitChange(storage, PlanFamilySave(storage).Change); }

void RemoveIvan(const std::string &storage)
{
    RemoveCard(storage, "Иван", [&] { return MoveToTrash(storage + "/Иван", nullptr, storage) == TTrashResult::Moved; });
}

}  // namespace

TEST(Faults, ASaveFailedAtAnyStepIsAllOrNothingAfterTheNextOpen) { FailAtEveryStep(SaveFamily); }

TEST(Faults, ARemovalFailedAtAnyStepIsAllOrNothingAfterTheNextOpen) { FailAtEveryStep(RemoveIvan); }

// The first step at which a save failed with EIO leaves its journal behind.
static int PendingStep()
{
    for (int step = 1; step < 200; ++step) {
        TTestFolder folder;
        MakeFamily(folder);
        RunWithFault(SaveFamily, folder.Storage(), step, Faults[1]);
        if (JournalLeft())
            return step;
    }
    return 0;
}

// The family's files after the save.
static std::map<std::string, std::string> SavedFamily()
{
    TTestFolder folder;
    MakeFamily(folder);
    SaveFamily(folder.Storage());
    return Snapshot(folder.Storage());
}

// A journal belongs to a change under way only while its program holds the
// storage's lock: one whose name bears the number of a running process (a
// number reused after the writer died, or after a reboot) is finished all the same.
TEST(Faults, AReusedProcessNumberDoesNotHideAJournal)
{
    const int pending = PendingStep();
    ASSERT_GT(pending, 0);
    TTestFolder folder;
    MakeFamily(folder);
    RunWithFault(SaveFamily, folder.Storage(), pending, Faults[1]);
    for (const auto &entry : fs::directory_iterator(JournalFolder()))
        if (entry.path().extension() == ".journal") {
            const std::string name = entry.path().filename().string();
            const std::string running = name.substr(0, name.rfind('-') + 1) + std::to_string(::getppid()) + ".journal";
            fs::rename(entry.path(), JournalFolder() + running);
        }
    ReplayJournal(folder.Storage());
    EXPECT_FALSE(JournalLeft());
    EXPECT_EQ(Snapshot(folder.Storage()), SavedFamily());
    EXPECT_EQ(BrokenLinks(folder.Storage()), std::vector<std::string>());
}

// A save that failed half-way leaves its journal; a replay that fails in
// turn keeps it and says so, and the next one finishes the save.
TEST(Faults, AReplayThatCannotApplyKeepsItsJournal)
{
    const int pending = PendingStep();
    ASSERT_GT(pending, 0);
    const std::map<std::string, std::string> after = SavedFamily();
    for (int step = 1;; ++step) {
        SCOPED_TRACE("replay failed at step " + std::to_string(step));
        TTestFolder folder;
        MakeFamily(folder);
        const std::string storage = folder.Storage();
        RunWithFault(SaveFamily, storage, pending, Faults[1]);
        ASSERT_TRUE(JournalLeft());
        ArmStoreFault(step, ENOSPC);
        bool thrown = false;
        try {
            ReplayJournal(storage);
        } catch (const TStoreError &error) {
            thrown = true;
            EXPECT_NE(std::string(error.what()).find("будет закончено"), std::string::npos) << error.what();
            EXPECT_TRUE(JournalLeft());
        }
        const bool reached = StoreFaultSteps() >= step;
        DisarmStoreFault();
        EXPECT_NO_THROW(ReplayJournal(storage));
        EXPECT_FALSE(JournalLeft());
        EXPECT_EQ(Snapshot(storage), after);
        EXPECT_EQ(BrokenLinks(storage), std::vector<std::string>());
        if (!reached) {
            EXPECT_FALSE(thrown);
            EXPECT_GT(step, 3);
            break;
        }
    }
}

namespace {

// The save one of two programs makes, again and again: its own card ("A" or
// "B") gets the save's number as its comment, and each save adds or takes
// out one spouse and one child shared with the other program; "B" also
// adds or takes out "A" as her child, writing "A"'s card while "A" saves it.
void SaveOwnCard(const std::string &storage, const std::string &own, int number)
{
    TPersonRecord old = LoadPerson(own, storage);
    TPersonRecord edited = old;
    edited.Comment = std::to_string(number);
    const auto toggle = [](std::string &list, const std::string &id) {
        std::vector<std::string> entries = SplitList(list);
        const auto it = std::find(entries.begin(), entries.end(), id);
        if (it == entries.end())
            entries.push_back(id);
        else
            entries.erase(it);
        list = JoinList(entries);
    };
    toggle(edited.Spouses, "R" + std::to_string(number % 3));
    toggle(edited.Children, "C" + std::to_string(number % 2));
    if (own == "B" && number % 5 == 0)
        toggle(edited.Children, "A");
    for (int attempt = 1;; ++attempt) {
        try {
            CommitChange(storage, PlanCardSave(storage, old, edited, nullptr).Change);
            return;
        } catch (const TCardChangedError &) {
            if (attempt == 50)
                throw;
        }
    }
}

// The list a run of saves ends with, worked out without the storage.
std::set<std::string> ExpectedList(const std::string &own, int saves, bool children)
{
    std::set<std::string> list;
    const auto toggle = [&](const std::string &id) {
        if (!list.erase(id))
            list.insert(id);
    };
    for (int number = 1; number <= saves; ++number) {
        if (!children)
            toggle("R" + std::to_string(number % 3));
        else {
            toggle("C" + std::to_string(number % 2));
            if (own == "B" && number % 5 == 0)
                toggle("A");
        }
    }
    return list;
}

std::set<std::string> ListSet(const std::string &list)
{
    const std::vector<std::string> entries = SplitList(list);
    return {entries.begin(), entries.end()};
}

}  // namespace

// Two programs on one storage save related cards at once: every edit of
// each stays, and every link is two-sided. The number of saves of each
// comes from KINLORE_TWO_PROGRAM_SAVES (400 by default).
TEST(TwoPrograms, SavingRelatedCardsAtOnceLosesNothing)
{
    const char *setting = std::getenv("KINLORE_TWO_PROGRAM_SAVES");
    const int saves = setting ? std::atoi(setting) : 400;
    TTestFolder folder;
    folder.MakeCard("A", Ini("", "", 1, {}, {}).c_str());
    folder.MakeCard("B", Ini("", "", 2, {}, {}).c_str());
    for (const char *relative : {"R0", "R1", "R2", "C0", "C1"})
        folder.MakeCard(relative, Ini("", "", 0, {}, {}).c_str());
    const std::string storage = folder.Storage();

    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> programs;
    for (const char *own : {"A", "B"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int status = 0;
            try {
                for (int number = 1; number <= saves; ++number)
                    SaveOwnCard(storage, own, number);
            } catch (const std::exception &error) {
                std::cerr << own << ": " << error.what() << "\n";
                status = 1;
            }
            ::_exit(status);
        }
        programs.push_back(child);
    }
    for (const pid_t program : programs) {
        int status = 0;
        ::waitpid(program, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (const std::string own : {"A", "B"}) {
        const TPersonRecord card = LoadPerson(own, storage);
        EXPECT_EQ(card.Comment, std::to_string(saves)) << own;
        EXPECT_EQ(ListSet(card.Spouses), ExpectedList(own, saves, false)) << own;
        EXPECT_EQ(ListSet(card.Children), ExpectedList(own, saves, true)) << own;
    }
    EXPECT_EQ(LoadPerson("A", storage).Mother, ExpectedList("B", saves, true).count("A") ? "B" : "");
    EXPECT_EQ(BrokenLinks(storage), std::vector<std::string>());
    EXPECT_FALSE(JournalLeft());
    std::cout << 2 * saves << " saves by two programs in " << seconds << " s\n";
}
