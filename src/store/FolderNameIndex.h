// The card of each folder name, for a run over every card of a storage
// folder that resolves the links between them: open addressing over the
// names, so that resolving a link costs one probe into one array and one look
// at the name it finds, and building it allocates one array.
#pragma once

#include "store/CardFolders.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TFolderNameIndex {
public:
    // name(i) gives the folder name of card i as a std::string that lives as
    // long as the index (its text ends in a NUL, which no name holds).
    template <typename TName>
    TFolderNameIndex(std::size_t count, TName name)
    {
        std::size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        slots_.assign(size, TSlot{});
        mask_ = size - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string &id = name(i);
            const std::size_t hash = Hash(id);
            std::size_t at = hash & mask_;
            while (slots_[at].Card >= 0)
                at = (at + 1) & mask_;
            slots_[at] = TSlot{id.c_str(), std::uint32_t(hash), int(i)};
        }
    }

    static std::size_t Hash(std::string_view identifier) { return std::hash<std::string_view>()(identifier); }

    // Asks the processor to fetch the first slot that a name of this hash
    // probes, and then the name that slot holds: a lookup a little later
    // finds both at hand instead of waiting for memory twice.
    void FetchSlot(std::size_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
    void FetchName(std::size_t hash) const
    {
        const TSlot &slot = slots_[hash & mask_];
        if (slot.Hash == std::uint32_t(hash))
            __builtin_prefetch(slot.Name);
    }

    // The card whose folder has exactly this name (of this Hash); -1 for
    // none (also for what cannot be a folder name).
    int Find(std::string_view identifier, std::size_t hash) const
    {
        if (identifier.empty() || !IsCardIdentifier(identifier))
            return -1;
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const TSlot &slot = slots_[at];
            if (slot.Card < 0)
                return -1;
            if (slot.Hash == std::uint32_t(hash) && std::memcmp(slot.Name, identifier.data(), identifier.size()) == 0 &&
                slot.Name[identifier.size()] == '\0')
                return slot.Card;
        }
    }
    int Find(std::string_view identifier) const { return Find(identifier, Hash(identifier)); }

private:
    struct TSlot {
        const char *Name = nullptr;
        std::uint32_t Hash = 0;
        int Card = -1;
    };
    std::vector<TSlot> slots_;
    std::size_t mask_ = 0;
};

// Resolves the links of the cards one thread reads, two cards behind the
// reading: a link's slot in the index is fetched from memory while the next
// card is read, the name the slot holds while the card after it is, and the
// lookup then finds both at hand. With a hundred thousand cards the index
// and the names are far larger than the processor's caches, and waiting on
// memory for each link would cost a run over every card a good part of its
// time. The texts of the identifiers added must stay where they are until
// they are resolved.
class TLinkResolver {
public:
    explicit TLinkResolver(const TFolderNameIndex &index) : index_(index) {}

    // Sets *card to the card identifier names, now or by Flush.
    void Add(int *card, std::string_view identifier)
    {
        if (identifier.empty()) {
            *card = -1;
            return;
        }
        const std::size_t hash = TFolderNameIndex::Hash(identifier);
        index_.FetchSlot(hash);
        stages_[0].push_back(TPending{card, identifier, hash});
    }
    // One card more has been read: the links of two cards ago are resolved.
    void Step()
    {
        for (const TPending &link : stages_[2])
            *link.Card = index_.Find(link.Identifier, link.Hash);
        stages_[2].clear();
        for (const TPending &link : stages_[1])
            index_.FetchName(link.Hash);
        std::swap(stages_[2], stages_[1]);
        std::swap(stages_[1], stages_[0]);
    }
    void Flush()
    {
        for (int step = 0; step < 3; ++step)
            Step();
    }

private:
    struct TPending {
        int *Card;
        std::string_view Identifier;
        std::size_t Hash;
    };
    const TFolderNameIndex &index_;
    std::vector<TPending> stages_[3];
};
