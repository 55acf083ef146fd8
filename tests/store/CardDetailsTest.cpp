/*
 * Tests the card details file. CardDetailsText writes events, participants, citations, sources and
 * kept sections as INI-style text with CRLF ends, and ParseCardDetails reads it back, listing
 * skipped lines in a TDetailsReadReport. Further tests check citation text, and how the card's
 * birth and death dates pass between person.ini and birth or death events through JoinCardDates
 * and ApplyCardDates. The save tests run PlanCardSave and CommitChange in a TTestFolder storage
 * through Save, then read the files back. They check that a shared marriage stays the same on both
 * spouses, that other cards' links follow a renamed card, and that the storage's source index
 * keeps up.
 */
#include "store/CardDetails.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/ListText.h"
#include "store/SourceIndex.h"
#include "store/Transaction.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "common/TestFolder.h"

namespace {

// Only First is set; the fields are cast to the 16-bit parts of the date.
TDateValue Julian(int y, int m, int d)
{
    TDateValue v;
    v.Calendar = TCalendar::Julian;
    v.First = {static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(d)};
    return v;
}

// A source with archive, fond, inventory, file and title all filled, so the cipher tests see every
// part.
TSource Metrics()
{
    TSource s;
    s.Archive = "ЦГИА СПб";
    s.Fond = "19";
    s.Inventory = "124";
    s.File = "1234";
    s.Title = "Метрическая книга ц. Покрова, 1850";
    return s;
}

// A baptism as a family historian writes it down.
TCardDetails Baptism()
{
    TCardDetails d;
    d.Sources.push_back(Metrics());
    TEvent &e = d.Events.emplace_back();
    e.Kind = TEventKind::Baptism;
    e.Date = Julian(1850, 1, 14);
    e.Place = "ц. Покрова, с. Покровское";
    // Participant fields are positional: role, card link, written name, then two fields left
    // empty.
    e.Participants.push_back({"восприемник", "Иванов Пётр 1820", "Иванов Пётр Сидорович", "", {}});
    e.Participants.push_back({"восприемница", "", "Анна Петрова, крестьянка", "", {}});
    TCitation &c = e.Citations.emplace_back();
    // Index into d.Sources, zero-based; the text writes it one-based as Source=1.
    c.Source = 0;
    c.Leaf = "56 об.";
    c.Record = "12";
    // The CRLF inside the transcript must be written as the two characters \n so that the value
    // stays on one line.
    c.Transcript = "Января 14 дня крещён Иоанн.\r\nВосприемники: ...";
    c.Quality = 3;
    c.Scans = {"metrika-56ob.jpg", "metrika-57.jpg"};
    return d;
}

}  // namespace

TEST(CardDetailsText, WritesTheDocumentedLayout)
{
    // Sections are numbered from 1, and nested parts are named after their owner, as in
    // Event1.Participant1. Empty fields are left out, so the second participant has no Card line.
    // A blank line separates sections, and sources come after events.
    EXPECT_EQ(CardDetailsText(Baptism()),
              "[Event1]\r\n"
              "Kind=крещение\r\n"
              "Date=JULIAN 14.01.1850\r\n"
              "Place=ц. Покрова, с. Покровское\r\n"
              "\r\n[Event1.Participant1]\r\n"
              "Role=восприемник\r\n"
              "Card=Иванов Пётр 1820\r\n"
              "Name=Иванов Пётр Сидорович\r\n"
              "\r\n[Event1.Participant2]\r\n"
              "Role=восприемница\r\n"
              "Name=Анна Петрова, крестьянка\r\n"
              "\r\n[Event1.Citation1]\r\n"
              "Source=1\r\n"
              "Leaf=56 об.\r\n"
              "Record=12\r\n"
              "Transcript=Января 14 дня крещён Иоанн.\\nВосприемники: ...\r\n"
              "Quality=3\r\n"
              "Scan1=metrika-56ob.jpg\r\n"
              "Scan2=metrika-57.jpg\r\n"
              "\r\n[Source1]\r\n"
              "Archive=ЦГИА СПб\r\n"
              "Fond=19\r\n"
              "Inventory=124\r\n"
              "File=1234\r\n"
              "Title=Метрическая книга ц. Покрова, 1850\r\n");
}

TEST(CardDetailsText, EveryPartReadsBackAsWritten)
{
    struct TCase {
        const char *What;
        TCardDetails Details;
    };
    std::vector<TCase> cases;
    cases.push_back({"a baptism with godparents and a cited scan", Baptism()});
    {
        TCardDetails d;
        TEvent &e = d.Events.emplace_back();
        e.Kind = TEventKind::Other;
        e.Tag = "EMIG";
        e.Type = "Выезд в Америку";
        // Backslash, tab, a control character and lone CR and LF must all survive the write and
        // read unchanged.
        e.Description = "\\ обратная черта, \tтабуляция, \x01 знак, \r и \n поодиночке";
        // Leading and trailing spaces and trailing blank lines must not be trimmed away.
        e.Note = " пробел в начале\r\nи в конце \r\n\r\n";
        e.Cause = "=равенство; [скобки]";
        // Kept holds lines the reader does not understand, a key and a comment, written back as
        // they were.
        e.Kept = {"Future=значение новой версии", "; комментарий"};
        cases.push_back({"escapes, kept lines and a free kind", d});
    }
    {
        TCardDetails d = Baptism();
        TEvent &m = d.Events.emplace_back();
        m.Kind = TEventKind::Marriage;
        m.Couple = true;
        m.Spouse = "Петрова Анна";
        m.Type = "венчание";
        m.Date.Qualifier = TDateQualifier::Between;
        m.Date.First.Year = 1870;
        m.Date.Second.Year = 1872;
        TEvent &f = d.Events.emplace_back();
        f.Kind = TEventKind::Other;
        f.Tag = "ENGA";
        // Couple without a Spouse, a family with one known partner.
        f.Couple = true;  // a family with one partner
        TEvent &o = d.Events.emplace_back();
        o.Kind = TEventKind::Occupation;
        o.Description = "столяр";
        o.Age = "32";
        // Citation fields are positional; Source 0 points at Baptism's source.
        o.Citations.push_back(TCitation{0, "", "", "стр. 5", "", 0, {}, "", {}});
        // A citation with Source -1 cites no source and carries only its text.
        d.Citations.push_back(TCitation{-1, "", "", "", "", -1, {}, "Со слов бабушки", {}});
        d.Associates.push_back({"крёстный", "Сидоров", "", "друг семьи", {}});
        d.Names.push_back(TNameDetails{1, {TCitation{0, "3", "", "", "", 2, {}, "", {}}}, {}});
        d.Relations.push_back(TRelationDetails{TRelationKind::Father, "Иванов Сидор", {TCitation{0, "4", "", "", "", -1, {}, "", {}}}, {}});
        // Leading holds lines before the first section.
        d.Leading = {"; записано вручную"};
        // A section this reader does not know, kept with its lines.
        d.KeptSections.push_back(TKeptSection{"Place1", {"Name=Покровское", "Level=село"}});
        cases.push_back({"every kind of section", d});
    }
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TDetailsReadReport report;
        const std::string text = CardDetailsText(c.Details);
        EXPECT_EQ(ParseCardDetails(text, &report), c.Details) << text;
        // The streamed message is evaluated only when the expectation fails, so front() runs only
        // when Skipped has an entry.
        EXPECT_TRUE(report.Skipped.empty()) << report.Skipped.front();
        // Writing the parsed result must give back the same bytes, not just equal data.
        EXPECT_EQ(CardDetailsText(ParseCardDetails(text)), text);
    }
}

TEST(CardDetailsText, HandEditedFilesReadWithoutLoss)
{
    struct TCase {
        const char *What;
        std::string Text;
        std::size_t Skipped;                       // lines reported
        std::function<void(const TCardDetails &)> Check;
    };
    const std::vector<TCase> cases{
        {"LF line ends, a byte order mark, sections out of order and with gaps",
         "\xEF\xBB\xBF[Event7]\nKind=смерть\n[Event2]\nkind=Крещение\nplace = Москва \n", 0,
         [](const TCardDetails &d) {
             ASSERT_EQ(d.Events.size(), 2u);
             EXPECT_EQ(d.Events[0].Kind, TEventKind::Baptism);
             EXPECT_EQ(d.Events[0].Place, "Москва");
             EXPECT_EQ(d.Events[1].Kind, TEventKind::Death);
         }},
        {"a kind the program does not know is a free name; dates as people type them",
         "[Event1]\r\nKind=венчание\r\nDate=ок. 1850\r\n[Event2]\r\nKind=исповедь\r\nDate=в прошлом году\r\n", 0,
         [](const TCardDetails &d) {
             ASSERT_EQ(d.Events.size(), 2u);
             EXPECT_EQ(d.Events[0].Kind, TEventKind::Other);
             EXPECT_EQ(EventName(d.Events[0]), "венчание");
             EXPECT_EQ(d.Events[0].Date.Qualifier, TDateQualifier::About);
             EXPECT_EQ(d.Events[0].Date.First.Year, 1850);
             EXPECT_EQ(d.Events[1].Date.Text, "в прошлом году");
         }},
        {"a line that is no key, a key before any section, a repeated number",
         "Kind=рождение\r\n[Event1]\r\nKind=смерть\r\nпросто текст\r\n[Event1]\r\nKind=брак\r\n", 3,
         [](const TCardDetails &d) {
             ASSERT_EQ(d.Events.size(), 2u);
             EXPECT_EQ(d.Events[0].Kind, TEventKind::Death);
             EXPECT_EQ(d.Events[1].Kind, TEventKind::Marriage);
             EXPECT_TRUE(d.Events[1].Couple);
         }},
        {"a citation of a missing source, and a scan leading out of the folder kept as a line",
         "[Citation1]\r\nSource=4\r\nScan1=../../etc/passwd\r\nScan2=good.jpg\r\nQuality=очень\r\n"
         "[Source2]\r\nArchive=РГИА\r\n[Citation2]\r\nSource=2\r\n", 1,
         [](const TCardDetails &d) {
             ASSERT_EQ(d.Citations.size(), 2u);
             ASSERT_EQ(d.Sources.size(), 2u);
             EXPECT_EQ(d.Sources[d.Citations[0].Source], TSource{});
             EXPECT_EQ(d.Sources[d.Citations[1].Source].Archive, "РГИА");
             EXPECT_EQ(d.Citations[0].Scans, std::vector<std::string>{"good.jpg"});
             EXPECT_EQ(d.Citations[0].Kept, (std::vector<std::string>{"Scan1=../../etc/passwd", "Quality=очень"}));
         }},
        {"sections of others are kept, one that looks like ours is reported, parts of nothing get an owner",
         "[Place3]\r\nName=Покровское\r\n[Event]\r\nKind=брак\r\n[Event4.Citation1]\r\nLeaf=5\r\n", 2,
         [](const TCardDetails &d) {
             ASSERT_EQ(d.KeptSections.size(), 2u);
             EXPECT_EQ(d.KeptSections[0], (TKeptSection{"Place3", {"Name=Покровское"}}));
             EXPECT_EQ(d.KeptSections[1].Name, "Event");
             ASSERT_EQ(d.Events.size(), 1u);
             EXPECT_EQ(d.Events[0].Citations.at(0).Leaf, "5");
         }},
        {"a birth date written here is not the card's, and a key written twice takes its last value",
         "[Event1]\r\nKind=титул\r\nDate=1850\r\nPlace=Тверь\r\nplace=Москва\r\nKind=рождение\r\n", 3,
         [](const TCardDetails &d) {
             ASSERT_EQ(d.Events.size(), 1u);
             EXPECT_EQ(d.Events[0].Kind, TEventKind::Birth);
             EXPECT_TRUE(IsUnknownDate(d.Events[0].Date));
             EXPECT_EQ(d.Events[0].Place, "Москва");
             EXPECT_EQ(d.Events[0].Kept, std::vector<std::string>{"Date=1850"});
         }},
        {"escapes that are none stand for themselves",
         "[Event1]\r\nNote=C:\\путь\\x4 и \\q\\\r\n", 0,
         [](const TCardDetails &d) {
             ASSERT_EQ(d.Events.size(), 1u);
             EXPECT_EQ(d.Events[0].Note, "C:\\путь\\x4 и \\q\\");
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TDetailsReadReport report;
        const TCardDetails d = ParseCardDetails(c.Text, &report);
        EXPECT_EQ(report.Skipped.size(), c.Skipped);
        c.Check(d);
        // Whatever was read is written so that it reads the same again.
        EXPECT_EQ(ParseCardDetails(CardDetailsText(d)), d);
    }
}

TEST(CardDetailsText, LineNumbersOfSkippedLines)
{
    TDetailsReadReport report;
    // Line numbers are 1-based across mixed CRLF and LF ends, and the blank line counts.
    ParseCardDetails("[Event1]\r\nKind=брак\r\n\r\nстрока без ключа\n[Event1]\r\n", &report);
    ASSERT_EQ(report.Skipped.size(), 2u);
    EXPECT_EQ(report.Skipped[0], "Строка 4: «строка без ключа» — не ключ и не раздел; пропущена.");
    EXPECT_TRUE(report.Skipped[1].starts_with("Строка 5: раздел [Event1]")) << report.Skipped[1];
}

TEST(ArchiveCipher, StandardForm)
{
    struct TCase {
        TSource Source;
        std::string Leaf, Record, Expected;
    };
    TSource region;
    region.Archive = "ГА Тверской обл.";
    region.Fond = "160";
    region.File = "5";
    TSource foreign;
    foreign.Archive = "Family History Library";
    foreign.CallNumber = "film 1234567";
    TSource book;
    book.Title = "Родословная книга";
    // The cipher joins the parts with ". " and the prefixes Ф., Оп., Д. and Л.; a Record without a
    // Leaf gives № 12. Parts that are empty, like a missing inventory, are left out. A source with
    // no archive falls back to its title.
    const std::vector<TCase> cases{
        {Metrics(), "56 об.", "", "ЦГИА СПб. Ф. 19. Оп. 124. Д. 1234. Л. 56 об."},
        {Metrics(), "", "12", "ЦГИА СПб. Ф. 19. Оп. 124. Д. 1234. № 12."},
        {region, "3", "", "ГА Тверской обл. Ф. 160. Д. 5. Л. 3."},
        {foreign, "", "", "Family History Library. film 1234567."},
        {book, "7", "", "Родословная книга. Л. 7."},
    };
    for (const TCase &c : cases) {
        TCardDetails d;
        d.Sources.push_back(c.Source);
        TCitation citation;
        citation.Source = 0;
        citation.Leaf = c.Leaf;
        citation.Record = c.Record;
        EXPECT_EQ(CitationText(d, citation), c.Expected);
    }
    EXPECT_EQ(ArchiveCipher(Metrics(), "56 об."), "ЦГИА СПб. Ф. 19. Оп. 124. Д. 1234. Л. 56 об.");
    // A title alone makes no archive cipher, though CitationText still shows the title.
    EXPECT_EQ(ArchiveCipher(book), "");
}

TEST(CardDates, BirthAndDeathEventsAreTheCardsDates)
{
    TPersonRecord record;
    record.Birthday = "12.01.1850";
    record.Obit = "00.00.0000";
    TCardDetails d;
    TEvent &death = d.Events.emplace_back();
    death.Kind = TEventKind::Death;
    death.Place = "Москва";
    // JoinCardDates puts a birth event from record.Birthday first. The existing death event takes
    // Obit, which is unknown here.
    JoinCardDates(record, d);
    ASSERT_EQ(d.Events.size(), 2u);
    EXPECT_EQ(d.Events[0].Kind, TEventKind::Birth);
    EXPECT_EQ(d.Events[0].Date, PlainDateValue("12.01.1850"));

    // The file holds no copy of either date; the birth says nothing more
    // and is not written at all.
    d.Events[1].Date = PlainDateValue("00.03.1901");
    const std::string text = CardDetailsText(d);
    // Neither date is written into the file, and a birth event with nothing besides its date is
    // left out altogether.
    EXPECT_EQ(text, "[Event1]\r\nKind=смерть\r\nPlace=Москва\r\n");
    // ApplyCardDates copies the event dates back into the record.
    ApplyCardDates(d, record);
    EXPECT_EQ(record.Birthday, "12.01.1850");
    EXPECT_EQ(record.Obit, "00.03.1901");

    // A second birth event (another record's version) keeps its own date,
    // and the first stays in the file so that the second does not take its place.
    TEvent other;
    other.Kind = TEventKind::Birth;
    other.Date = PlainDateValue("13.01.1850");
    d.Events.push_back(other);
    // With a second birth event present, the first is written too, so that the second does not
    // become first on reading; after Join the first again holds the record's date.
    TCardDetails read = ParseCardDetails(CardDetailsText(d));
    JoinCardDates(record, read);
    ASSERT_EQ(read.Events.size(), 3u);
    EXPECT_EQ(read.Events[0].Date, PlainDateValue("12.01.1850"));
    EXPECT_EQ(read.Events[2].Date, PlainDateValue("13.01.1850"));

    // A date more than the card date holds (calendar, wording) goes into
    // person.ini's date keys and comes back whole.
    const TDateValue julian = *ParseDateValue("JULIAN 12.01.1850 | 12 янв. 1850 по ст. ст.");
    d.Events[0].Date = julian;
    ApplyCardDates(d, record);
    EXPECT_FALSE(record.BirthdayDate.empty());
    TCardDetails again;
    JoinCardDates(record, again);
    EXPECT_EQ(again.Events.at(0).Date, julian);

    // No birth event: the card has no birth date.
    d.Events.erase(d.Events.begin());
    d.Events.pop_back();
    // With no birth event the record's birth date is cleared in both keys.
    ApplyCardDates(d, record);
    EXPECT_EQ(record.Birthday, "00.00.0000");
    EXPECT_EQ(record.BirthdayDate, "");
}

namespace {

// Minimal person.ini text with an optional Spouse0 line linking to another card.
std::string Person(const std::string &spouse, const char *birthday = "00.00.0000")
{
    return "[Main]\r\nBirthday=" + std::string(birthday) + "\r\nSex=1\r\n" +
           (spouse.empty() ? "" : "\r\n[Spouses]\r\nSpouse0=" + spouse + "\r\n");
}

// Saves details under a possibly new identifier. The ASSERT here returns from this helper only, so
// the calling test goes on after a failed plan.
void Save(const std::string &storage, const std::string &id, const std::string &newId, const TCardDetails &details)
{
    const TPersonRecord old = LoadPerson(id, storage);
    TPersonRecord edited = old;
    edited.Identifier = newId;
    const TCardSavePlan plan = PlanCardSave(storage, old, edited, nullptr, &details);
    ASSERT_TRUE(plan.Failures.empty());
    CommitChange(storage, plan.Change);
}

TEvent Marriage(const std::string &spouse, const std::string &place)
{
    TEvent m;
    m.Kind = TEventKind::Marriage;
    m.Couple = true;
    m.Spouse = spouse;
    m.Place = place;
    return m;
}

}  // namespace

TEST(CardDetailsSave, AMarriageIsTheSameOnBothSpouses)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    folder.MakeCard("Mikhail", Person("Anna").c_str());
    folder.MakeCard("Anna", Person("Mikhail").c_str());
    // Anna has her own events and a source the marriage will cite too.
    TCardDetails anna;
    anna.Sources.push_back(Metrics());
    anna.Events.push_back(TEvent{});
    anna.Events[0].Kind = TEventKind::Census;
    anna.Events[0].Age = "18";
    folder.WriteBytes(storage + "/Anna/details.txt", CardDetailsText(anna));

    TCardDetails mikhail;
    mikhail.Sources.push_back(Metrics());
    mikhail.Events.push_back(Marriage("Anna", "ц. Покрова"));
    mikhail.Events[0].Citations.push_back(TCitation{0, "80", "3", "", "", 3, {}, "", {}});
    mikhail.Relations.push_back(TRelationDetails{TRelationKind::Spouse, "Anna", {TCitation{0, "81", "", "", "", -1, {}, "", {}}}, {}});
    Save(storage, "Mikhail", "Mikhail", mikhail);

    // The wife's file gains the mirrored marriage with Spouse pointing back and the same citation.
    // Her file already had an equal source, and it is not added a second time.
    TCardDetails annaRead = ReadCardDetails(storage, "Anna");
    ASSERT_EQ(annaRead.Events.size(), 2u);
    EXPECT_EQ(annaRead.Events[0].Kind, TEventKind::Census);
    TEvent expected = Marriage("Mikhail", "ц. Покрова");
    expected.Citations.push_back(TCitation{0, "80", "3", "", "", 3, {}, "", {}});
    EXPECT_EQ(annaRead.Events[1], expected);
    EXPECT_EQ(annaRead.Sources.size(), 1u) << "the cited source is kept once";
    ASSERT_EQ(annaRead.Relations.size(), 1u);
    EXPECT_EQ(annaRead.Relations[0].Card, "Mikhail");

    // Renamed: Anna's copy follows the new folder name.
    Save(storage, "Mikhail", "Mikhail Petrov", mikhail);
    annaRead = ReadCardDetails(storage, "Anna");
    ASSERT_EQ(annaRead.Events.size(), 2u);
    EXPECT_EQ(annaRead.Events[1].Spouse, "Mikhail Petrov");
    EXPECT_EQ(SplitList(LoadPerson("Anna", storage).Spouses), std::vector<std::string>{"Mikhail Petrov"});

    // Anna changes the place; then Mikhail removes the marriage: both follow.
    annaRead.Events[1].Place = "с. Покровское";
    // An edit saved from the wife's card reaches the husband's copy, and removing the marriage on
    // his side removes hers.
    Save(storage, "Anna", "Anna", annaRead);
    EXPECT_EQ(ReadCardDetails(storage, "Mikhail Petrov").Events.at(0).Place, "с. Покровское");
    mikhail = ReadCardDetails(storage, "Mikhail Petrov");
    mikhail.Events.clear();
    Save(storage, "Mikhail Petrov", "Mikhail Petrov", mikhail);
    annaRead = ReadCardDetails(storage, "Anna");
    ASSERT_EQ(annaRead.Events.size(), 1u);
    EXPECT_EQ(annaRead.Events[0].Kind, TEventKind::Census);
}

// Links of other cards' details to a renamed card follow it, in any letter
// case, also in a spouse's copy this save writes anyway; a card naming
// another card that only begins with the same letters keeps its file as it was.
TEST(CardDetailsSave, LinksOfOtherCardsFollowARename)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    folder.MakeCard("Ivan", Person("Anna").c_str());
    folder.MakeCard("Anna", Person("Ivan").c_str());
    folder.MakeCard("Child", Person("").c_str());
    folder.MakeCard("Ivanhoe", Person("").c_str());
    folder.MakeCard("Other", Person("").c_str());

    TCardDetails child;
    child.Events.push_back(TEvent{});
    child.Events[0].Kind = TEventKind::Baptism;
    // The link is in upper case, yet it is still rewritten to the new name.
    child.Events[0].Participants.push_back(TParticipant{"восприемник", "IVAN", "Иван", "", {}});
    child.Associates.push_back(TParticipant{"крёстный", "Ivan", "", "", {}});
    child.Relations.push_back(TRelationDetails{TRelationKind::Father, "Ivan", {}, {}});
    folder.WriteBytes(storage + "/Child/details.txt", CardDetailsText(child));
    TCardDetails anna;
    anna.Events.push_back(TEvent{});
    anna.Events[0].Kind = TEventKind::Census;
    anna.Events[0].Participants.push_back(TParticipant{"", "Ivan", "", "", {}});
    folder.WriteBytes(storage + "/Anna/details.txt", CardDetailsText(anna));
    TCardDetails other;
    other.Associates.push_back(TParticipant{"", "Ivanhoe", "", "", {}});
    const std::string otherText = CardDetailsText(other);
    // Its only link names a card that begins with the renamed card's letters; the file must stay
    // byte-identical.
    folder.WriteBytes(storage + "/Other/details.txt", otherText);

    TCardDetails ivan;
    ivan.Events.push_back(Marriage("Anna", "ц. Покрова"));
    Save(storage, "Ivan", "Ivan Petrov", ivan);

    child = ReadCardDetails(storage, "Child");
    EXPECT_EQ(child.Events.at(0).Participants.at(0).Card, "Ivan Petrov");
    EXPECT_EQ(child.Associates.at(0).Card, "Ivan Petrov");
    EXPECT_EQ(child.Relations.at(0).Card, "Ivan Petrov");
    anna = ReadCardDetails(storage, "Anna");
    ASSERT_EQ(anna.Events.size(), 2u);
    EXPECT_EQ(anna.Events[0].Participants.at(0).Card, "Ivan Petrov");
    EXPECT_EQ(anna.Events[1].Spouse, "Ivan Petrov");
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/Other/details.txt"), otherText);
}

TEST(CardDetailsSave, ARewriteOfPersonIniAloneKeepsEveryEvent)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    // Written by the Windows program: no details file.
    folder.MakeCard("Card", "[Main]\r\nName=\xC8\xE2\xE0\xED\r\nUseBirthday=1\r\nBirthday=12.01.1850\r\nSex=1\r\n");
    TCardDetails details = LoadCardDetails(storage, LoadPerson("Card", storage));
    ASSERT_EQ(details.Events.size(), 1u);
    details.Events[0].Place = "Москва";
    details.Events.push_back(Baptism().Events[0]);
    details.Sources = Baptism().Sources;
    Save(storage, "Card", "Card", details);
    const std::string written = TTestFolder::ReadBytes(storage + "/Card/details.txt");
    // The birth event's place is written to details.txt, but its date stays in person.ini.
    EXPECT_EQ(written.find("12.01.1850"), std::string::npos) << "the birth date lives in person.ini only";

    // A program that knows only person.ini changes the birth date and
    // rewrites that file alone.
    TTestFolder::WriteBytes(storage + "/Card/person.ini",
                            "[Main]\r\nName=\xC8\xE2\xE0\xED\r\nUseBirthday=1\r\nBirthday=13.01.1850\r\nSex=1\r\n");
    const TCardDetails read = LoadCardDetails(storage, LoadPerson("Card", storage));
    ASSERT_EQ(read.Events.size(), 2u);
    EXPECT_EQ(read.Events[0].Place, "Москва");
    // The place comes from details.txt and the date from the rewritten person.ini; reading leaves
    // details.txt untouched.
    EXPECT_EQ(read.Events[0].Date, PlainDateValue("13.01.1850"));
    EXPECT_EQ(read.Events[1], details.Events[1]);
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/Card/details.txt"), written);
}

// The storage's sources: made from the cards when missing, each source once;
// a save adds what it lacks; made again alike once lost.
TEST(SourceIndex, MadeFromTheCardsAndKeptUpBySaves)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    folder.MakeCard("A", Person("").c_str());
    folder.MakeCard("B", Person("").c_str());
    folder.MakeCard("C", Person("").c_str());
    TSource book;
    book.Title = "Родословная книга";
    TCardDetails a;
    a.Sources = {Metrics(), book};
    folder.WriteBytes(storage + "/A/details.txt", CardDetailsText(a));
    TCardDetails b;
    b.Sources = {Metrics()};
    folder.WriteBytes(storage + "/B/details.txt", CardDetailsText(b));

    const std::string index = storage + "/" + std::string(SourceIndexFileName);
    const std::vector<TSource> both{Metrics(), book};
    // The index is built from the cards when absent: each source once, in order of first
    // appearance.
    EXPECT_EQ(StorageSources(storage), both);
    ASSERT_TRUE(std::filesystem::exists(index));
    // The index file sits in the storage folder but must not be listed as a card.
    EXPECT_EQ(ListCardFolders(storage).size(), 3u) << "the index is no card";

    TSource rgia = Metrics();
    rgia.Archive = "РГИА";
    TCardDetails c;
    c.Sources = {book, rgia};
    // The citation cites index 1, the new source.
    c.Citations.push_back(TCitation{1, "5", "", "", "", -1, {}, "", {}});
    const TPersonRecord card = LoadPerson("C", storage);
    const TCardSavePlan plan = PlanCardSave(storage, card, card, nullptr, &c);
    CommitChange(storage, plan.Change);
    // AddToSourceIndex adds the new source; the book is already there and is not repeated.
    AddToSourceIndex(storage, plan.Change);
    const std::vector<TSource> all{Metrics(), book, rgia};
    EXPECT_EQ(StorageSources(storage), all);

    std::filesystem::remove(index);
    // Once the index is removed, it is rebuilt from the cards with the same sources in the same
    // order.
    EXPECT_EQ(StorageSources(storage), all);
}
