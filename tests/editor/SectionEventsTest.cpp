/*
 * Tests EventsFromSection and EventsFromAllSections, which turn the event lines of an imported
 * section in a biography text into events in a card's details. Each test builds a biography from
 * the fixed text Before, a section made by Section, and the text After. It then runs the
 * conversion and compares both the rewritten text and the resulting events. The marriage test
 * passes spouse identifiers with the names a marriage line may use, so that line can be matched to
 * a card. The last test works on a temporary storage and reads back each card's files to see which
 * ones were rewritten.
 */
#include "editor/SectionEvents.h"

#include "common/TestFolder.h"
#include "store/CardStore.h"

#include <gtest/gtest.h>

namespace {

// CRLF endings and the empty line are part of the text that must come back unchanged, so the
// comparisons also check line endings outside the section.
const std::string Before = "Жил в Твери.\r\n\r\n";
const std::string After = "Дописано после импорта.\r\n";

// Lays the section out with a header line, then each given line ending in CRLF, then a closing
// line. The tests compare whole strings, so a rewritten section must keep exactly this layout.
std::string Section(const std::vector<std::string> &lines)
{
    std::string text = "===== Из GEDCOM =====\r\n";
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text + "===== конец сведений из GEDCOM =====\r\n";
}

// A card that already has a birth event dated 12.01.1850 but no place. This lets the test check
// that the section's birth place fills that event instead of adding a second birth.
TCardDetails WithBirth()
{
    TCardDetails details;
    TEvent birth;
    birth.Kind = TEventKind::Birth;
    birth.Date = ParseDateValue("12.01.1850").value();
    details.Events.push_back(birth);
    return details;
}

} // namespace

// The lines of events become events; a line not understood stays, and the
// text around the section is kept byte for byte.
TEST(SectionEventsTest, TakesTheEventsAndKeepsTheRest)
{
    // Of these 15 lines, 12 are taken and 3 are kept: the address line, the birth date from the
    // file and the @I5@ line. The two residence date and place pairs become two separate residence
    // events, in order.
    std::string biography = Before +
                            Section({"Рождение, место: Тверь", "Крещение, дата: 14 JAN 1850",
                                     "Крещение, место: с. Покровское", "Крещение, адрес, город: Тверь",
                                     "Крещение, источник: Метрическая книга", "Крещение, источник, страница: Л. 56",
                                     "Крещение, источник, достоверность: 3", "Место жительства, дата: 1858",
                                     "Место жительства, место: Тверь", "Место жительства, дата: 1870",
                                     "Место жительства, место: Москва", "Занятие: кузнец",
                                     "Эмиграция, место: Гамбург", "Дата рождения в файле: ABT 1850", "Связь: @I5@ (нет в файле)"}) +
                            After;
    // details is changed in place. The spouse list is empty because no marriage line appears.
    TCardDetails details = WithBirth();
    const TSectionResult result = EventsFromSection(biography, details, {});

    EXPECT_EQ(biography, Before +
                             Section({"Крещение, адрес, город: Тверь", "Дата рождения в файле: ABT 1850",
                                      "Связь: @I5@ (нет в файле)"}) +
                             After);
    EXPECT_EQ(result.Kept, 3);
    EXPECT_EQ(result.Taken, 12);
    // The 12 taken lines fold into five new events because the date, place and source lines of one
    // event merge. That gives six in all: the existing birth with its place added, the baptism,
    // two residences, the occupation and the emigration.
    ASSERT_EQ(details.Events.size(), 6u);
    EXPECT_EQ(details.Events[0].Place, "Тверь");  // the card's own birth
    EXPECT_EQ(FormatDateValue(details.Events[0].Date), "12.01.1850");
    const TEvent &baptism = details.Events[1];
    EXPECT_EQ(baptism.Kind, TEventKind::Baptism);
    EXPECT_EQ(FormatDateValue(baptism.Date), "14.01.1850");
    EXPECT_EQ(baptism.Place, "с. Покровское");
    ASSERT_EQ(baptism.Citations.size(), 1u);
    EXPECT_EQ(baptism.Citations[0].Page, "Л. 56");
    EXPECT_EQ(baptism.Citations[0].Quality, 3);
    // The citation refers to its source by index into details.Sources, so the source line also
    // added a source record titled with the text after the colon.
    EXPECT_EQ(details.Sources.at(static_cast<std::size_t>(baptism.Citations[0].Source)).Title, "Метрическая книга");
    EXPECT_EQ(details.Events[2].Kind, TEventKind::Residence);
    EXPECT_EQ(details.Events[2].Place, "Тверь");
    EXPECT_EQ(details.Events[3].Place, "Москва");
    EXPECT_EQ(details.Events[4].Kind, TEventKind::Occupation);
    EXPECT_EQ(details.Events[4].Description, "кузнец");
    // An event of no kind of its own keeps its tag, as an import now makes it.
    EXPECT_EQ(details.Events[5].Kind, TEventKind::Other);
    EXPECT_EQ(details.Events[5].Tag, "EMIG");
    EXPECT_EQ(EventName(details.Events[5]), "эмиграция");
}

// A marriage names the spouse's card; the event a spouse's save wrote
// already is filled in, not doubled; a section wholly taken goes.
TEST(SectionEventsTest, MarriageFindsTheSpouseOnce)
{
    // Both spouses are listed, but the marriage lines name only the second one, so the first must
    // not be matched.
    const std::vector<TSectionSpouse> spouses{{"S1", "Петрова Анна 1852 год"}, {"S2", "Сидорова Мария"}};
    std::string biography = Before + Section({"Брак с Сидорова Мария, дата: 1875", "Брак с Сидорова Мария, место: Тверь",
                                              "Брак с Сидорова Мария, развод, дата: 1880"});
    TCardDetails details;
    // Stands for the event a save of the spouse's card already wrote: a marriage to S2 in 1875
    // with the day and month unknown, the same as the section's date line.
    TEvent mirrored;
    mirrored.Kind = TEventKind::Marriage;
    mirrored.Spouse = "S2";
    mirrored.Date = ParseDateValue("00.00.1875").value();
    details.Events.push_back(mirrored);

    const TSectionResult result = EventsFromSection(biography, details, spouses);
    // All three lines were taken, so the whole section goes, header and closing line included, and
    // only the text before it is left.
    EXPECT_EQ(biography, Before);
    EXPECT_EQ(result.Kept, 0);
    // There are two events, not three: the marriage date and place merge into the mirrored event,
    // and the divorce is added with the same spouse.
    ASSERT_EQ(details.Events.size(), 2u);
    EXPECT_EQ(details.Events[0].Place, "Тверь");
    EXPECT_EQ(details.Events[1].Kind, TEventKind::Divorce);
    EXPECT_EQ(details.Events[1].Spouse, "S2");
    EXPECT_TRUE(IsCoupleEvent(details.Events[1]));
}

TEST(SectionEventsTest, NoSectionNoChange)
{
    // This event line stands outside any section, so it is plain text and must not be read.
    std::string biography = "Ни одной строки импорта.\r\nКрещение, место: Тверь\r\n";
    const std::string before = biography;
    TCardDetails details;
    EXPECT_EQ(EventsFromSection(biography, details, {}).Taken, 0);
    EXPECT_EQ(biography, before);
    EXPECT_TRUE(details.Empty());
}

// Every card of the storage at once, each saved with its details; a card
// without a section is left byte for byte.
TEST(SectionEventsTest, AllCardsOfTheStorage)
{
    // Each MakeCard writes a card folder in the temporary storage with the given person file
    // contents.
    TTestFolder folder;
    const std::string storage = folder.Storage();
    folder.MakeCard("A", "[Main]\r\nSurname=A\r\n");
    folder.MakeCard("B", "[Main]\r\nSurname=B\r\n");
    const std::string plain = "Просто текст.\r\n";
    TTestFolder::WriteBytes(storage + "/A/biography.txt", Before + Section({"Крещение, место: Тверь", "Прочее: x"}));
    TTestFolder::WriteBytes(storage + "/B/biography.txt", plain);
    // Saved so the test can later prove that card B's person file was not rewritten.
    const std::string personB = TTestFolder::ReadBytes(storage + "/B/person.ini");

    // Cards is 1 although the storage holds two cards, since only A has a section.
    const TSectionsResult result = EventsFromAllSections(storage);
    EXPECT_EQ(result.Cards, 1u);
    EXPECT_TRUE(result.Failures.empty());
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/A/biography.txt"), Before + Section({"Прочее: x"}));
    // Reads A's details back from disk, which shows the events were saved and not only built in
    // memory.
    const TCardDetails details = ReadCardDetails(storage, "A");
    ASSERT_EQ(details.Events.size(), 1u);
    EXPECT_EQ(details.Events[0].Place, "Тверь");
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/B/biography.txt"), plain);
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/B/person.ini"), personB);
    // A card left alone gets no details file.
    EXPECT_FALSE(std::filesystem::exists(storage + "/B/details.txt"));
}
