/*
 * Keeps a file at the storage root listing the sources the cards cite. StorageSources reads it, or
 * rebuilds it from every card's details file with a parallel storage scan when it cannot be read.
 * AddToSourceIndex folds in the sources a committed change wrote, but only while the index exists.
 * Writes go through WriteIndex, which ignores failure, because the cards themselves hold every
 * source.
 */
#include "store/SourceIndex.h"

#include "store/CardFolders.h"
#include "store/FileIO.h"
#include "store/StorageScan.h"
#include "store/StoreError.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>

namespace {

std::string IndexPath(const std::string &storagePath)
{
    return storagePath + "/" + std::string(SourceIndexFileName);
}

// A missing file or a failed read returns false, which StorageSources treats as no index and
// rebuilds.
bool ReadIndex(const std::string &storagePath, std::vector<TSource> &sources)
{
    std::ifstream in(IndexPath(storagePath), std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    // The index is parsed with the same parser as a card's details file.
    sources = ParseCardDetails(text).Sources;
    return true;
}

void WriteIndex(const std::string &storagePath, std::vector<TSource> sources)
{
    TCardDetails index;
    index.Sources = std::move(sources);
    try {
        WriteFileAtomically(IndexPath(storagePath), CardDetailsText(index));
    } catch (const std::exception &) {
        // A storage the program may not write to: the cards hold every source.
    }
}

// Adds the source unless it is there or empty; true when added.
bool Add(std::vector<TSource> &sources, const TSource &source)
{
    // PlaceSource decides where a source goes and whether it is already there; an addition shows
    // only as a change of size.
    const std::size_t before = sources.size();
    PlaceSource(sources, source);
    return sources.size() != before;
}

}  // namespace

std::vector<TSource> StorageSources(const std::string &storagePath)
{
    std::vector<TSource> sources;
    if (ReadIndex(storagePath, sources))
        return sources;
    return RebuildSourceIndex(storagePath);
}

void AddToSourceIndex(const std::string &storagePath, const TStoreChange &change)
{
    std::vector<TSource> sources;
    if (!ReadIndex(storagePath, sources))
        return;
    bool grew = false;
    // Only writes of the details file carry sources; every other file in the change is ignored.
    for (const TFileWrite &w : change.Writes)
        if (w.FileName == CardDetailsFileName)
            for (const TSource &source : ParseCardDetails(w.Content).Sources)
                grew = Add(sources, source) || grew;
    if (grew)
        WriteIndex(storagePath, std::move(sources));
}

std::vector<TSource> RebuildSourceIndex(const std::string &storagePath)
{
    const std::vector<std::string> names = ListCardFolders(storagePath);
    TScanOptions options;
    // person.ini is not read; the folder listing alone tells whether a card has a details file.
    options.Person = false;
    options.Listing = true;
    TStorageScan scan(storagePath, names, std::move(options));
    // Per thread, each card's sources by its position, merged in that order.
    std::vector<std::vector<std::pair<std::size_t, std::vector<TSource>>>> found(scan.Threads());
    scan.Run([&](TScannedCard &card) {
        if (!card.Listed || !card.Listing.Details)
            return;
        // The thread-local buffer is reused from card to card on the same thread.
        thread_local std::string text;
        try {
            if (card.ReadFile(CardDetailsFileName.data(), text))  // a literal: ends in NUL
                if (std::vector<TSource> sources = ParseCardDetails(text).Sources; !sources.empty())
                    found[card.Worker].emplace_back(card.Index, std::move(sources));
        } catch (const TStoreError &) {
            // A card that cannot be read adds nothing; its sources come in at its next save.
        }
    });
    // The folder memo the scan gathered is saved, so a later scan can skip unchanged folders.
    scan.Remember();
    std::vector<std::pair<std::size_t, std::vector<TSource>>> all;
    for (auto &some : found)
        std::move(some.begin(), some.end(), std::back_inserter(all));
    // Sorting by card position makes the order independent of thread timing. Add then keeps the
    // first card's copy of a source cited by several cards.
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<TSource> sources;
    for (const auto &[index, of] : all)
        for (const TSource &source : of)
            Add(sources, source);
    // The index is written even when empty, so its absence does not cause a rebuild every time.
    WriteIndex(storagePath, sources);
    return sources;
}
