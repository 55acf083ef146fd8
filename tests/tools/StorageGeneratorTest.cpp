/*
 * Checks the random family generator: the links it makes agree from both sides, cousin marriages
 * make pedigrees overlap, its output has the variety of names, dates and attachments the program
 * must show, the same seed gives the same records, and cards written to a storage read back
 * unchanged. GenerateFamily is called with a card count, a seed and, where given, a
 * cousin-marriage flag; each test inspects the returned TGeneratedCard values directly or after
 * WriteStorage.
 */
#include "common/TestFolder.h"
#include "generator/StorageGenerator.h"
#include "store/CardDate.h"
#include "store/CardDetails.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/ListText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// True when the list, split by SplitList, has identifier as a whole entry; a substring search
// would also match an identifier inside a longer one.
bool Lists(const std::string &list, const std::string &identifier)
{
    const std::vector<std::string> entries = SplitList(list);
    return std::find(entries.begin(), entries.end(), identifier) != entries.end();
}

// Runs the link test once with cousin marriages off and once with them on.
class StorageGeneratorLinks : public ::testing::TestWithParam<bool> {};

TEST_P(StorageGeneratorLinks, AgreeOnBothSidesAndEveryLinkNamesACard)
{
    const std::vector<TGeneratedCard> cards = GenerateFamily({3000, 3, GetParam()});
    ASSERT_EQ(cards.size(), 3000u);
    std::map<std::string, const TPersonRecord *> byId;
    for (const TGeneratedCard &card : cards) {
        const std::string &id = card.Record.Identifier;
        // Each identifier must be usable as a card identifier, non-empty and not start with a
        // space; emplace returns false on a repeated identifier, reported as a duplicate.
        ASSERT_TRUE(IsCardIdentifier(id) && !id.empty() && id.front() != ' ') << id;
        ASSERT_TRUE(byId.emplace(id, &card.Record).second) << "duplicate " << id;
    }
    auto card = [&](const std::string &id) -> const TPersonRecord & {
        auto it = byId.find(id);
        EXPECT_NE(it, byId.end()) << "no card " << id;
        return *it->second;
    };
    // Both directions are checked for every card: its father has Sex 1 and its mother Sex 2 and
    // each lists it as a child; each child names it as father or mother according to its sex; each
    // spouse lists it back and has a different sex.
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
        // Each birth and death date must survive a decode and re-encode unchanged, so generated
        // dates are in exact card form, zero parts included.
        for (const std::string &date : {record->Birthday, record->Obit})
            EXPECT_EQ(EncodeCardDate(DecodeCardDate(date).Year, DecodeCardDate(date).Month, DecodeCardDate(date).Day),
                      date) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(CousinMarriages, StorageGeneratorLinks, ::testing::Bool());

TEST(StorageGeneratorTest, CousinMarriagesCollapseThePedigrees)
{
    const std::vector<TGeneratedCard> cards = GenerateFamily({3000, 4, true});
    std::map<std::string, const TPersonRecord *> byId;
    for (const TGeneratedCard &card : cards)
        byId.emplace(card.Record.Identifier, &card.Record);
    // The ancestors of a card up to three generations above it.
    auto ancestors = [&](const std::string &id) {
        // level holds the current generation, above collects their known parents, and found
        // gathers every ancestor seen; three rounds cover parents, grandparents and
        // great-grandparents of id.
        std::set<std::string> found, level{id};
        for (int up = 0; up < 3; ++up) {
            std::set<std::string> above;
            for (const std::string &person : level)
                for (const std::string *parent : {&byId.at(person)->Father, &byId.at(person)->Mother})
                    if (!parent->empty())
                        above.insert(*parent);
            found.insert(above.begin(), above.end());
            level = above;
        }
        return found;
    };
    int couples = 0, relatives = 0;
    std::map<std::string, int> generation;
    for (const TGeneratedCard &card : cards) {
        const TPersonRecord &r = card.Record;
        if (r.Father.empty() || r.Mother.empty())
            continue;
        ++couples;
        // A couple counts as related when father and mother share any ancestor within three
        // generations, as cousins do; the count is per child with both parents, so a couple with
        // several children counts several times.
        const std::set<std::string> fathers = ancestors(r.Father), mothers = ancestors(r.Mother);
        relatives += std::any_of(fathers.begin(), fathers.end(), [&](const std::string &a) { return mothers.count(a); });
    }
    // Cards are made parents first: generations count up in one pass.
    int deepest = 0;
    for (const TGeneratedCard &card : cards) {
        const TPersonRecord &r = card.Record;
        // A card's generation is one more than its deepest known parent, or 0 with none among the
        // cards; parents at generations 3 and 5 give 6.
        int g = 0;
        for (const std::string *parent : {&r.Father, &r.Mother})
            if (!parent->empty() && generation.count(*parent))
                g = std::max(g, generation[*parent] + 1);
        generation[r.Identifier] = g;
        deepest = std::max(deepest, g);
    }
    // At least a tenth of children with both parents must have related parents, and the family
    // must span at least 16 generations, as numbering starts at 0.
    EXPECT_GT(relatives, couples / 10) << "children of related parents";
    EXPECT_GE(deepest, 15);
}

TEST(StorageGeneratorTest, MakesTheVarietyTheProgramHasToShow)
{
    const std::vector<TGeneratedCard> cards = GenerateFamily({3000, 5});
    // Each counter gains one per card showing a feature: a comma in Surname or Name marks
    // variants, then a birth year without month, the unknown date, Sex 0, more than one spouse, a
    // photo, a biography, documents, no parents and parsed detail events.
    int surnameVariants = 0, nameVariants = 0, yearOnly = 0, unknown = 0, noSex = 0, remarried = 0, photos = 0,
        biographies = 0, documents = 0, withoutParents = 0, withEvents = 0;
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
        withEvents += !ParseCardDetails(card.Details).Events.empty();
        withoutParents += r.Father.empty() && r.Mother.empty();
    }
    for (int count : {surnameVariants, nameVariants, yearOnly, unknown, noSex, remarried, photos, biographies,
                      documents, withoutParents, withEvents})
        EXPECT_GT(count, 0);
    // Generations: most cards have parents among the cards.
    EXPECT_LT(withoutParents, int(cards.size()) / 2);
}

TEST(StorageGeneratorTest, TheSeedDecidesEverything)
{
    // Keeps only the person records, so runs can be compared: the same seed must give equal
    // families and a different seed a different one.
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
        // The photo must look like a JPEG, longer than four bytes, opening with the FF D8 marker
        // and closing with FF D9, exactly when card.Photo is set.
        const std::string photo = TTestFolder::ReadBytes(CardFolderPath(storage, id) + "/photo_small.jpg");
        EXPECT_EQ(photo.size() > 4 && photo.compare(0, 2, "\xFF\xD8") == 0 &&
                      photo.compare(photo.size() - 2, 2, "\xFF\xD9") == 0,
                  card.Photo) << id;
        EXPECT_EQ(TTestFolder::ReadBytes(CardFolderPath(storage, id) + "/biography.txt"), card.Biography);
        // Documents is a flag, so only whether the documents folder exists is compared, not what
        // it holds.
        EXPECT_EQ(std::filesystem::is_directory(DocumentsFolderPath(storage, id)), card.Documents);
        EXPECT_EQ(TTestFolder::ReadBytes(CardFolderPath(storage, id) + "/details.txt"), card.Details);
    }
    // Never mixed into an existing storage.
    EXPECT_THROW(WriteStorage(storage, GenerateFamily({5, 1})), std::runtime_error);
}

} // namespace
