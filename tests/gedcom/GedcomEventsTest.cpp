// Events, participants, sources and citations: GEDCOM in -> cards -> GEDCOM
// out gives the same structures, and nothing of them lands in the biography.
#include "gedcom/GedcomExport.h"
#include "gedcom/GedcomImport.h"
#include "store/CardDetails.h"
#include "store/CardStore.h"

#include "common/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace gedcom;
namespace fs = std::filesystem;

// The structure that starts at the line `first` of the text: that line and
// the deeper ones after it.
std::string Structure(const std::string &text, const std::string &first)
{
    std::size_t at = text.find("\n" + first + "\r\n");
    if (at == std::string::npos)
        return "(no line «" + first + "»)";
    at = text.find('\n', at + 1) + 1;
    std::string out = first + "\n";
    const char level = first[0];
    while (at < text.size() && text[at] > level) {
        const std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out += line + "\n";
        at = end + 1;
    }
    return out;
}

struct TCase {
    const char *What;
    std::string Event;  // the structure, in GEDCOM 5.5.1 as the export writes it
    bool Family;        // of the family F1 of I1 and I2, not of I1
    std::string Records;  // sources and archives it cites
    std::string Shown;    // the event's name in the card's list of events
};

std::string FileWith(const TCase &c)
{
    std::string text = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n2 FORM LINEAGE-LINKED\n1 CHAR UTF-8\n"
                       "0 @I1@ INDI\n1 NAME Иван /Петров/\n1 SEX M\n";
    if (!c.Family)
        text += c.Event;
    text += "1 FAMS @F1@\n0 @I2@ INDI\n1 NAME Анна /Иванова/\n1 SEX F\n1 FAMS @F1@\n"
            "0 @I3@ INDI\n1 NAME Пётр /Сидоров/\n1 SEX M\n"
            "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n";
    if (c.Family)
        text += c.Event;
    return text + c.Records + "0 TRLR\n";
}

const std::string Metrics = "0 @S1@ SOUR\n1 TITL Метрическая книга ц. Покрова\n1 REPO @R1@\n2 CALN Ф. 19. Оп. 124. Д. 1234.\n"
                            "0 @R1@ REPO\n1 NAME ЦГИА СПб\n";

const std::vector<TCase> Cases{
    {"birth with a place and a cited record",
     "1 BIRT\n2 DATE 12 JAN 1850\n2 PLAC с. Покровское\n2 SOUR @S1@\n3 PAGE Л. 56 об.; № 12\n3 DATA\n4 TEXT Родился Иоанн\n"
     "3 QUAY 3\n", false, Metrics, "рождение"},
    {"baptism with godparents, one of them a card",
     "1 BAPM\n2 DATE 14 JAN 1850\n2 ASSO @I3@\n3 RELA восприемник\n2 _ASSO Анна Петрова, крестьянка\n3 RELA восприемница\n",
     false, "", "крещение"},
    {"another program's christening", "1 CHR\n2 PLAC Москва\n", false, "", "крещение"},
    {"death with age and cause", "1 DEAT\n2 DATE 1901\n2 AGE 51y\n2 CAUS чахотка\n", false, "", "смерть"},
    {"burial", "1 BURI\n2 PLAC Смоленское кладбище\n2 NOTE Отпет в ц. Покрова\n", false, "", "отпевание/погребение"},
    {"marriage of a couple", "1 MARR\n2 TYPE венчание\n2 DATE ABT 1875\n2 PLAC ц. Покрова\n2 SOUR @S1@\n3 PAGE Л. 80\n",
     true, Metrics, "брак"},
    {"divorce kept as the file says it", "1 DIV N\n", true, "", "развод"},
    {"confession with age", "1 EVEN\n2 TYPE исповедь\n2 DATE 1858\n2 AGE 8y\n", false, "", "исповедь"},
    {"census with age", "1 CENS\n2 DATE 1858\n2 PLAC Тверская губ.\n2 AGE 8y\n", false, "", "ревизия / перепись"},
    {"residence", "1 RESI\n2 PLAC Санкт-Петербург\n", false, "", "место жительства"},
    {"occupation", "1 OCCU столяр\n2 DATE FROM 1870 TO 1880\n", false, "", "занятие"},
    {"estate", "1 CAST мещанин\n", false, "", "сословие"},
    {"military service", "1 EVEN\n2 TYPE военная служба\n2 DATE 1877\n", false, "", "военная служба"},
    {"education", "1 EDUC гимназия\n", false, "", "образование"},
    {"award", "1 EVEN Орден св. Анны 3-й ст.\n2 TYPE награда\n", false, "", "награда"},
    {"title", "1 TITL граф\n", false, "", "титул"},
    {"another event with its tag", "1 EMIG\n2 DATE 1905\n2 PLAC Гамбург\n", false, "", "эмиграция"},
    {"another event with its own name", "1 EVEN\n2 TYPE Выезд в Америку\n2 DATE 1906\n", false, "", "Выезд в Америку"},
    {"a citation without page",
     "1 OCCU кузнец\n2 SOUR @S1@\n", false, "0 @S1@ SOUR\n1 TITL Со слов бабушки\n", "занятие"},
};

}  // namespace

TEST(GedcomEvents, EveryKindComesBackAsItWent)
{
    for (const TCase &c : Cases) {
        SCOPED_TRACE(c.What);
        TTestFolder folder;
        const std::string in = folder.Path() + "/in.ged";
        TTestFolder::WriteBytes(in, FileWith(c));
        TImportOptions byXref;
        byXref.XrefFolderNames = true;
        const std::string first = folder.Path() + "/first";
        const TImportReport report = ImportGedcom(in, first, byXref);
        EXPECT_TRUE(report.Issues.empty()) << report.Issues.front().Text;
        EXPECT_EQ(report.Events, 1u);
        // Data of the card, not lines of its biography.
        EXPECT_FALSE(fs::exists(first + "/I1/biography.txt"));
        const std::string details = TTestFolder::ReadBytes(first + "/I1/details.txt");
        const TCardDetails read = ParseCardDetails(details);
        ASSERT_FALSE(read.Events.empty());
        EXPECT_EQ(EventName(read.Events.back()), c.Shown);
        if (c.Family) {
            // The couple's event on both cards, each naming the other.
            TCardDetails wife = ParseCardDetails(details);
            wife.Events.at(0).Spouse = "I1";
            EXPECT_EQ(TTestFolder::ReadBytes(first + "/I2/details.txt"), CardDetailsText(wife));
        }

        const std::string out = folder.Path() + "/out.ged";
        ExportGedcom(first, out, TExportOptions{});
        const std::string firstLine = c.Event.substr(0, c.Event.find('\n'));
        EXPECT_EQ(Structure(TTestFolder::ReadBytes(out), firstLine), c.Event);

        // And through GEDCOM 7 the cards come back the same.
        TExportOptions seven;
        seven.Format = TGedcomFormat::Gedcom70;
        ExportGedcom(first, out, seven);
        const std::string second = folder.Path() + "/second";
        ImportGedcom(out, second, byXref);
        EXPECT_EQ(TTestFolder::ReadBytes(second + "/I1/details.txt"), details);
    }
}

// The couple's events are the family's whichever partner's copy holds them:
// one both copies hold is written once, one only the wife's copy holds (edited
// by hand) is written too.
TEST(GedcomEvents, ACoupleEventOnEitherCopyIsTheFamilys)
{
    TTestFolder folder;
    const std::string in = folder.Path() + "/in.ged";
    TTestFolder::WriteBytes(in, FileWith({"", "1 MARR\n2 PLAC ц. Покрова\n2 SOUR @S1@\n3 PAGE Л. 80\n", true, Metrics, ""}));
    TImportOptions byXref;
    byXref.XrefFolderNames = true;
    const std::string cards = folder.Path() + "/cards";
    ImportGedcom(in, cards, byXref);
    TCardDetails wife = ParseCardDetails(TTestFolder::ReadBytes(cards + "/I2/details.txt"));
    // Her own source first: the marriage's citation names the same source by another place.
    wife.Sources.insert(wife.Sources.begin(), TSource{});
    wife.Sources[0].Title = "Семейная Библия";
    wife.Events.at(0).Citations.at(0).Source = 1;
    TEvent divorce;
    divorce.Kind = TEventKind::Divorce;
    divorce.Couple = true;
    divorce.Spouse = "I1";
    divorce.Date = ParseDateValue("00.00.1880").value();
    wife.Events.push_back(divorce);
    TTestFolder::WriteBytes(cards + "/I2/details.txt", CardDetailsText(wife));

    const std::string out = folder.Path() + "/out.ged";
    ExportGedcom(cards, out, TExportOptions{});
    const std::string family = Structure(TTestFolder::ReadBytes(out), "0 @F1@ FAM");
    EXPECT_EQ(family, "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 MARR\n2 PLAC ц. Покрова\n2 SOUR @S1@\n3 PAGE Л. 80\n"
                      "1 DIV\n2 DATE 1880\n");
}
