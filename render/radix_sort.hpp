#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

namespace hvgm {

// Sorts items stably by the bits [first, end) of key(item), in linear time: a least-significant
// digit radix sort, eleven bits a pass. `scratch` is room the passes reuse.
template <class Item, class Key>
void radixSort(std::vector<Item>& items, std::vector<Item>& scratch, Key key, int first, int end) {
    constexpr int kDigit = 11;
    scratch.resize(items.size());
    for (int shift = first; shift < end; shift += kDigit) {
        std::array<std::uint32_t, (1u << kDigit) + 1> start{};
        const auto digit = [&](const Item& item) { return (key(item) >> shift) & ((1u << kDigit) - 1); };
        for (const Item& item : items) ++start[digit(item) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        for (const Item& item : items) scratch[start[digit(item)]++] = item;
        items.swap(scratch);
    }
}

// Sorts pointers by address: a radix sort over the bits in which they differ.
template <class T>
void sortByAddress(std::vector<T*>& items, std::vector<T*>& scratch) {
    const auto less = std::less<const T*>{};
    if (std::is_sorted(items.begin(), items.end(), less)) return;
    if (items.size() < 256) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    const auto [low, high] = std::minmax_element(items.begin(), items.end(), less);
    const auto base = reinterpret_cast<std::uintptr_t>(*low);
    const auto offset = [base](T* item) { return reinterpret_cast<std::uintptr_t>(item) - base; };
    std::uintptr_t differ = 0;
    for (T* item : items) differ |= offset(item);
    radixSort(items, scratch, offset, std::countr_zero(differ), std::bit_width(offset(*high)));
}

}  // namespace hvgm
