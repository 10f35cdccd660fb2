// The roulette tables: the pockets of the single-zero wheel, the groups of
// the table (dozens, columns) and of the wheel (sections) with their labels,
// what a winning stake returns, and the progressions staked on them. Every
// other part of the engine takes these facts from here.
#pragma once

#include <cstddef>
#include <iterator>

#include "facts/strategy_options.hpp"
#include "pylayer/names.hpp"

namespace qv::engine::layout {

// The pockets are 0 to kHighestNumber; 0 is in no dozen and no column.
inline constexpr long kHighestNumber = 36;
inline constexpr long kPockets = kHighestNumber + 1;

// Dozens, columns and sections come three of a kind; a dozen or a column
// holds twelve numbers.
inline constexpr long kGroupsOfAKind = 3;
inline constexpr long kGroupSize = 12;
static_assert(kGroupsOfAKind * kGroupSize == kHighestNumber, "the dozens (and the columns) cover 1-36 once");

// What a winning stake returns, the stake included: 2 to 1 on a dozen or a
// column, 35 to 1 on a single number.
inline constexpr long kGroupReturn = 3;
inline constexpr long kNumberReturn = 36;
static_assert(kGroupReturn * kGroupSize == kNumberReturn, "a group pays as its numbers staked one by one");

// The dozen and the column (from 1) of a number 1-36.
constexpr long dozen_of(long number) { return (number - 1) / kGroupSize + 1; }
constexpr long column_of(long number) { return (number - 1) % kGroupsOfAKind + 1; }

// Group labels, the texts that the rest of the engine compares against.
inline const Name kFirstDozenLabel("First Dozen"), kSecondDozenLabel("Second Dozen"), kThirdDozenLabel("Third Dozen");
inline const Name kFirstColumnLabel("First Column"), kSecondColumnLabel("Second Column"),
    kThirdColumnLabel("Third Column");
inline const Name kSectionALabel("Section A"), kSectionBLabel("Section B"), kSectionCLabel("Section C");

inline constexpr int kSectionA[] = {7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2};
inline constexpr int kSectionB[] = {25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10};
inline constexpr int kSectionC[] = {5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29};

inline constexpr int kFirstDozen[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
inline constexpr int kSecondDozen[] = {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
inline constexpr int kThirdDozen[] = {25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};

inline constexpr int kFirstColumn[] = {1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34};
inline constexpr int kSecondColumn[] = {2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 32, 35};
inline constexpr int kThirdColumn[] = {3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36};

// A group of the table, in table order.
struct Group {
    const Name* label;
    const int* numbers;
    long size;

    constexpr long lowest() const { return numbers[0]; }
    constexpr long highest() const { return numbers[size - 1]; }
};

inline constexpr Group kDozens[kGroupsOfAKind] = {
    {&kFirstDozenLabel, kFirstDozen, std::size(kFirstDozen)},
    {&kSecondDozenLabel, kSecondDozen, std::size(kSecondDozen)},
    {&kThirdDozenLabel, kThirdDozen, std::size(kThirdDozen)},
};
inline constexpr Group kColumns[kGroupsOfAKind] = {
    {&kFirstColumnLabel, kFirstColumn, std::size(kFirstColumn)},
    {&kSecondColumnLabel, kSecondColumn, std::size(kSecondColumn)},
    {&kThirdColumnLabel, kThirdColumn, std::size(kThirdColumn)},
};

// The six groups staked by type "DC" are known by their positions, the
// dozens 1-3 and then the columns 4-6; the lists of steps and scales hold
// one entry per position, position - 1.
inline constexpr long kFirstDozenPosition = 1;
inline constexpr long kFirstColumnPosition = kFirstDozenPosition + kGroupsOfAKind;
inline constexpr long kTableGroups = 2 * kGroupsOfAKind;

// Checks of the tables above, at compile time: each table group has twelve
// numbers, each number's dozen and column are the ones listing it, and each
// dozen is the unbroken range from its lowest to its highest number (a range
// test, `lowest <= n <= highest`, finds it).
constexpr bool groups_match(const Group (&groups)[kGroupsOfAKind], long (*group_of)(long)) {
    for (long g = 0; g < kGroupsOfAKind; ++g) {
        if (groups[g].size != kGroupSize) {
            return false;
        }
        for (long i = 0; i < groups[g].size; ++i) {
            if (group_of(groups[g].numbers[i]) != g + 1) {
                return false;
            }
        }
    }
    return true;
}
constexpr bool dozens_are_ranges() {
    for (const Group& dozen : kDozens) {
        for (long i = 0; i < dozen.size; ++i) {
            if (dozen.numbers[i] != dozen.lowest() + i) {
                return false;
            }
        }
    }
    return true;
}
static_assert(groups_match(kDozens, dozen_of));
static_assert(groups_match(kColumns, column_of));
static_assert(dozens_are_ranges());
static_assert(kDozens[0].lowest() == 1 && kDozens[kGroupsOfAKind - 1].highest() == kHighestNumber);

// A wheel section, as the run places and settles it.
struct Section {
    long index;  // its number (from 1) in the scans and the settlement
    const Name* label;
    const int* numbers;
    long size;           // numbers of the section: a stake is split over them
    long wheel_length;   // pockets covered by one click on the wheel
    long wheel_centre;
    long single_number;  // clicked on its own beside the wheel click; -1: none
};

// On the single-zero wheel the 13 pockets around 0 are the first section; the
// 11 around 13 plus 10, and the 11 around 20 plus 29, are the other two.
inline constexpr Section kSections[kGroupsOfAKind] = {
    {1, &kSectionALabel, kSectionA, std::size(kSectionA), 13, 0, -1},
    {2, &kSectionBLabel, kSectionB, std::size(kSectionB), 11, 13, 10},
    {3, &kSectionCLabel, kSectionC, std::size(kSectionC), 11, 20, 29},
};
// A stake on any label but the first section's is sized as the other two.
static_assert(kSections[1].size == kSections[2].size);
// The sections are numbered 1, 2, 3 in table order.
static_assert(kSections[0].index == 1 && kSections[1].index == 2 && kSections[2].index == 3);

// Every pocket is in exactly one section.
constexpr bool sections_cover_the_wheel() {
    int times[kPockets] = {};
    for (const Section& section : kSections) {
        for (long i = 0; i < section.size; ++i) {
            const int number = section.numbers[i];
            if (number < 0 || number > kHighestNumber) {
                return false;
            }
            ++times[number];
        }
    }
    for (int count : times) {
        if (count != 1) {
            return false;
        }
    }
    return true;
}
static_assert(sections_cover_the_wheel());

// The progressions, in the order in which `prog_option in progs` tries them.
// A scaled progression's stakes are a table: rows are scales, columns are
// steps, both counted from 1, and a step or scale past the table starts the
// next scale or the progression over. Fibonacci takes its stakes from the
// host's fibonacci() and has no table and no limits.
inline constexpr int kScaledA[4][5] = {{1, 2, 3, 4, 6}, {2, 4, 6, 8, 12}, {3, 6, 9, 12, 18}, {5, 10, 15, 20, 30}};
inline constexpr int kScaledB[2][10] = {{1, 2, 3, 5, 8, 13, 21, 34, 55, 89},
                                        {2, 4, 6, 10, 16, 26, 42, 68, 110, 178}};
inline constexpr int kScaledC[3][7] = {{1, 2, 3, 5, 8, 13, 21}, {2, 4, 6, 10, 16, 26, 42}, {4, 8, 12, 20, 32, 52, 84}};

struct Progression {
    Name option;        // the prog_option text that selects it
    int scales;         // rows of its table (0: no table)
    int steps;          // columns of its table
    const int* values;  // scales x steps, row by row; null: the host's fibonacci()
};

template <std::size_t Scales, std::size_t Steps>
constexpr Progression scaled(const char* option, const int (&table)[Scales][Steps]) {
    return {Name(option), static_cast<int>(Scales), static_cast<int>(Steps), &table[0][0]};
}

// The options' texts and their order are the strategy's
// (facts/strategy_options.hpp); a position it doesn't have stops the build.
consteval const char* progression_option(std::size_t position) { return facts::kProgressions[position].value; }

inline const Progression kProgressions[] = {
    {Name(progression_option(0)), 0, 0, nullptr},
    scaled(progression_option(1), kScaledA),
    scaled(progression_option(2), kScaledB),
    scaled(progression_option(3), kScaledC),
};
static_assert(std::size(kProgressions) == std::size(facts::kProgressions),
              "one progression of the engine for each option of the strategy");

}  // namespace qv::engine::layout
