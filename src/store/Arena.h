#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

// Storage for what the cards one thread reads keep until a run over every
// card ends (the tree check, the export): blocks that never move, so a view
// into them stays valid, and that are freed a block at a time. A hundred
// thousand cards of a dozen strings each would otherwise cost a million
// allocations, and freeing them as long again.
class TArena {
public:
    std::string_view Keep(std::string_view text)
    {
        if (text.empty())
            return {};
        char *at = Take(text.size(), 1);
        std::copy(text.begin(), text.end(), at);
        return {at, text.size()};
    }
    template <typename T>
    std::span<T> Array(std::span<const T> items)
    {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        if (items.empty())
            return {};
        T *at = reinterpret_cast<T *>(Take(items.size_bytes(), alignof(T)));
        std::uninitialized_copy(items.begin(), items.end(), at);
        return {at, items.size()};
    }

private:
    char *Take(std::size_t size, std::size_t align)
    {
        std::size_t skip = (align - reinterpret_cast<std::uintptr_t>(at_) % align) % align;
        if (size + skip > left_) {
            const std::size_t block = std::max<std::size_t>(size + align, 1 << 20);
            blocks_.push_back(std::make_unique<char[]>(block));
            at_ = blocks_.back().get();
            left_ = block;
            skip = (align - reinterpret_cast<std::uintptr_t>(at_) % align) % align;
        }
        char *start = at_ + skip;
        at_ = start + size;
        left_ -= size + skip;
        return start;
    }
    std::vector<std::unique_ptr<char[]>> blocks_;
    char *at_ = nullptr;
    std::size_t left_ = 0;
};
