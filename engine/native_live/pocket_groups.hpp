// The groups of each pocket, as the native run counts and settles them:
// its dozen's and its column's positions (layout.hpp: 1-6) and its wheel
// section, taken from the layout's tables once, at compile time.
#pragma once

#include <array>
#include <cstddef>

#include "engine/model/layout.hpp"

namespace qv::engine::native_live {

struct PocketGroups {
    // The positions - 1 of the dozen and the column of each pocket; -1 for 0.
    std::array<std::array<signed char, 2>, layout::kPockets> table{};
    // The section (0-2) of each pocket.
    std::array<signed char, layout::kPockets> section{};

    constexpr PocketGroups() {
        for (long n = 0; n < layout::kPockets; ++n) {
            const auto at = static_cast<std::size_t>(n);
            table[at] = {-1, -1};
            if (n >= 1) {
                table[at] = {static_cast<signed char>(layout::kFirstDozenPosition - 1 + layout::dozen_of(n) - 1),
                             static_cast<signed char>(layout::kFirstColumnPosition - 1 + layout::column_of(n) - 1)};
            }
        }
        for (long s = 0; s < layout::kGroupsOfAKind; ++s) {
            for (long i = 0; i < layout::kSections[s].size; ++i) {
                section[static_cast<std::size_t>(layout::kSections[s].numbers[i])] = static_cast<signed char>(s);
            }
        }
    }
};
inline constexpr PocketGroups kPocketGroups;

}  // namespace qv::engine::native_live
