#include "common/TestFolder.h"
#include "generator/StorageGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

bool Lists(const std::string &list, const std::string &identifier)
{
    const std::vector<std::string> entries = SplitList(list);
    return std::find(entries.begin(), entries.end(), identifier) != entries.end();
}

TEST(StorageGeneratorTest, LinksAgreeOnBothSidesAndEveryLinkNamesACard)
{
    const std::vector<TGeneratedCard> cards = GenerateFamily({3000, 3});
    ASSERT_EQ(cards.size(), 3000u);
    std::map<std::string, const TPersonRecord *> byId;
    for (const TGeneratedCard &card : cards) {
        const std::string &id = card.Record.Identifier;
        ASSERT_TRUE(IsCardIdentifier(id) && !id.empty() && id.front() != ' ') << id;
        ASSERT_TRUE(byId.emplace(id, &card.Record).second) << "duplicate " << id;
    }
    auto card = [&](const std::string &id) -> const TPersonRecord & {
        auto it = byId.find(id);
        EXPECT_NE(it, byId.end()) << "no card " << id;
        return *it->second;
    };
    for (const auto &[id, record] : byId) {
        if (!record->Father.empty()) {
            EXPECT_EQ(card(record->Father).Sex, 1) << id;
            EXPECT_TRUE(Lists(card(record->Father).Children, id)) << id;
        }
        if (!record->Mother.empty()) {
            EXPECT_EQ(card(record->Mother).Sex, 2) << id;
            EXPECT_TRUE(Lists(card(record->Mother).Children, id)) << id;
        }
        for (const std::string &child : SplitList(record->Children)) {
            const TPersonRecord &c = card(child);
            EXPECT_EQ(record->Sex == 1 ? c.Father : c.Mother, id) << child;
        }
        for (const std::string &spouse : SplitList(record->Spouses)) {
            EXPECT_TRUE(Lists(card(spouse).Spouses, id)) << spouse;
            EXPECT_NE(card(spouse).Sex, record->Sex) << spouse;
        }
        for (const std::string &date : {record->Birthday, record->Obit})
            EXPECT_EQ(EncodeCardDate(DecodeCardDate(date).Year, DecodeCardDate(date).Month, DecodeCardDate(date).Day),
                      date) << id;
    }
}

TEST(StorageGeneratorTest, MakesTheVarietyTheProgramHasToShow)
{
    const std::vector<TGeneratedCard> cards = GenerateFamily({3000, 5});
    int surnameVariants = 0, nameVariants = 0, yearOnly = 0, unknown = 0, noSex = 0, remarried = 0, photos = 0,
        biographies = 0, documents = 0, withoutParents = 0;
    for (const TGeneratedCard &card : cards) {
        const TPersonRecord &r = card.Record;
        surnameVariants += r.Surname.find(',') != std::string::npos;
        nameVariants += r.Name.find(',') != std::string::npos;
        const TDecodedDate birth = DecodeCardDate(r.Birthday);
        yearOnly += birth.Year != 0 && birth.Month == 0;
        unknown += r.Birthday == UnknownCardDate;
        noSex += r.Sex == 0;
        remarried += SplitList(r.Spouses).size() > 1;
        photos += card.Photo;
        biographies += !card.Biography.empty();
        documents += card.Documents;
        withoutParents += r.Father.empty() && r.Mother.empty();
    }
    for (int count : {surnameVariants, nameVariants, yearOnly, unknown, noSex, remarried, photos, biographies,
                      documents, withoutParents})
        EXPECT_GT(count, 0);
    // Generations: most cards have parents among the cards.
    EXPECT_LT(withoutParents, int(cards.size()) / 2);
}

TEST(StorageGeneratorTest, TheSeedDecidesEverything)
{
    auto records = [](std::uint32_t seed) {
        std::vector<TPersonRecord> result;
        for (const TGeneratedCard &card : GenerateFamily({500, seed}))
            result.push_back(card.Record);
        return result;
    };
    EXPECT_EQ(records(11), records(11));
    EXPECT_NE(records(11), records(12));
}

TEST(StorageGeneratorTest, WritesCardsThatReadBackAsGenerated)
{
    TTestFolder folder;
    const std::string storage = folder.Path() + "/family";
    const std::vector<TGeneratedCard> cards = GenerateFamily({400, 9});
    WriteStorage(storage, cards);
    EXPECT_EQ(ListCardFolders(storage).size(), cards.size());
    for (const TGeneratedCard &card : cards) {
        const std::string &id = card.Record.Identifier;
        EXPECT_EQ(LoadPerson(id, storage), card.Record);
        const std::string photo = TTestFolder::ReadBytes(CardFolderPath(storage, id) + "/photo_small.jpg");
        EXPECT_EQ(photo.size() > 4 && photo.compare(0, 2, "\xFF\xD8") == 0 &&
                      photo.compare(photo.size() - 2, 2, "\xFF\xD9") == 0,
                  card.Photo) << id;
        EXPECT_EQ(TTestFolder::ReadBytes(CardFolderPath(storage, id) + "/biography.txt"), card.Biography);
        EXPECT_EQ(std::filesystem::is_directory(DocumentsFolderPath(storage, id)), card.Documents);
    }
    // Never mixed into an existing storage.
    EXPECT_THROW(WriteStorage(storage, GenerateFamily({5, 1})), std::runtime_error);
}

} // namespace
