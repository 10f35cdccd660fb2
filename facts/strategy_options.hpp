// The strategy's options as Rulvanta's page offers them and the engine reads
// them: the types of play and the progressions, each with the label the page
// shows. The engine (engine/model/layout.hpp) and the installer
// (installer/blocks.cpp) both take them from here, so this header depends on
// nothing but the standard library.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv::facts {

struct Option {
    const char* value;  // the setting's text: what the page submits and the engine compares
    const char* label;  // what the page's list shows
};

// The "Quorvex_type" setting: the dozens and columns, or the wheel sections
// (which the engine plays for any value but the first).
inline constexpr Option kDozensAndColumns{"DC", "Dozens & Columns"};
inline constexpr Option kWheelSections{"Sections", "Wheel Sections"};
inline constexpr Option kTypes[] = {kDozensAndColumns, kWheelSections};

// The "Quorvex_prog" setting: the progressions, in the order in which the
// engine tries them. The first takes its stakes from the host's fibonacci();
// the others are the engine's scaled tables A, B and C.
inline constexpr Option kProgressions[] = {
    {"Fibonacci", "Fibonacci"},
    {"Scaled Progression A", "Scaled Progression A"},
    {"Scaled Progression B", "Scaled Progression B"},
    {"Scaled Progression C", "Scaled Progression C"},
};

// Checks at compile time: every value is set, unique within its setting and
// can be written into the page's value="..." as it is; every label can be
// written between the option's tags as it is.
template <std::size_t N>
constexpr bool options_are_well_formed(const Option (&options)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        const std::string_view value = options[i].value;
        const std::string_view label = options[i].label;
        if (value.empty() || label.empty() || value.find_first_of("\"<>&\n") != std::string_view::npos ||
            label.find_first_of("<>\n") != std::string_view::npos) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (value == options[j].value) {
                return false;
            }
        }
    }
    return true;
}
static_assert(options_are_well_formed(kTypes));
static_assert(options_are_well_formed(kProgressions));
static_assert(std::string_view(kTypes[0].value) == kDozensAndColumns.value,
              "the engine plays the dozens and columns for the first type only");

}  // namespace qv::facts
