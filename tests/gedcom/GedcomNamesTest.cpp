#include "gedcom/GedcomExport.h"
#include "gedcom/GedcomImport.h"

#include "common/TestFolder.h"
#include "store/CardStore.h"
#include "store/CommaText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A names field of one variant, without the quotes a blank in it takes.
std::string Variant(const std::string &field)
{
    const std::vector<std::string> variants = SplitCommaText(field);
    return variants.size() == 1 ? variants[0] : field;
}

// The forms files put a Russian name in, each as one person's NAME lines:
// what the card holds after the import, and what the export writes back.
TEST(GedcomNamesTest, PatronymicsWhereverFilesPutThemAndBackOut)
{
    struct TCase {
        const char *Lines;  // after "1 NAME"
        const char *Name, *Surname, *Patronymic;
        const char *Exported;  // the NAME line written back
        const char *Section;   // a text the biography must hold, or nullptr
    };
    const TCase cases[] = {
        {"Иван Петрович /Иванов/\n2 GIVN Иван\n2 SURN Иванов\n2 _PATN Петрович\n", "Иван", "Иванов", "Петрович",
         "1 NAME Иван Петрович /Иванов/", nullptr},
        // The middle word of NAME beside GIVN.
        {"Иван Петрович /Иванов/\n2 GIVN Иван\n2 SURN Иванов\n", "Иван", "Иванов", "Петрович",
         "1 NAME Иван Петрович /Иванов/", nullptr},
        // The patronymic inside GIVN.
        {"Мария Ивановна /Смирнова/\n2 GIVN Мария Ивановна\n", "Мария", "Смирнова", "Ивановна",
         "1 NAME Мария Ивановна /Смирнова/", nullptr},
        // Given names and patronymic in NAME alone.
        {"Илья Кузьмич /Фомин/\n", "Илья", "Фомин", "Кузьмич", "1 NAME Илья Кузьмич /Фомин/", nullptr},
        // A second surname that is a patronymic by form, as another program writes it.
        {"Иван /Иванов, Петрович/\n2 GIVN Иван\n2 SURN Иванов, Петрович\n", "Иван", "Иванов", "Петрович",
         "1 NAME Иван Петрович /Иванов/", nullptr},
        {"Анна /Петрова дочь/\n", "Анна", "Петрова дочь", "", "1 NAME Анна /Петрова дочь/", nullptr},
        {"Сидор Петров сын /Кузнецов/\n", "Сидор", "Кузнецов", "Петров сын", "1 NAME Сидор Петров сын /Кузнецов/",
         nullptr},
        // A second given name is no patronymic: it stays where it is.
        {"Anna Maria /Schmidt/\n", "Anna Maria", "Schmidt", "", "1 NAME Anna Maria /Schmidt/", nullptr},
        // A word NAME has beyond GIVN survives in the biography.
        {"Joseph Tag /Smith/\n2 GIVN Joseph\n", "Joseph", "Smith", "", "1 NAME Joseph /Smith/",
         "Имя: Joseph Tag /Smith/"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Lines);
        TTestFolder folder;
        const std::string file = folder.Path() + "/in.ged";
        TTestFolder::WriteBytes(file, std::string("0 HEAD\n1 GEDC\n2 VERS 5.5.1\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME ") +
                                          c.Lines + "1 SEX M\n0 TRLR\n");
        const std::string storage = folder.Path() + "/cards";
        gedcom::TImportOptions options;
        options.XrefFolderNames = true;
        gedcom::ImportGedcom(file, storage, options);
        const TPersonRecord card = LoadPerson("I1", storage);
        EXPECT_EQ(Variant(card.Name), c.Name);
        EXPECT_EQ(Variant(card.Surname), c.Surname);
        EXPECT_EQ(Variant(card.Patronymic), c.Patronymic);
        if (c.Section) {
            EXPECT_NE(ReadText(storage + "/I1/biography.txt").find(c.Section), std::string::npos);
        }

        const std::string out = folder.Path() + "/out.ged";
        gedcom::ExportGedcom(storage, out, {});
        const std::string exported = ReadText(out);
        EXPECT_NE(exported.find(std::string(c.Exported) + "\r\n"), std::string::npos) << exported;
    }
}

}  // namespace
