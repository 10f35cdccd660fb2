// The roulette tables: the groups of the table (dozens, columns) and of the
// wheel (sections) with their labels, and the progressions staked on them.
// Every other part of the engine takes these facts from here.
#pragma once

#include <cstddef>
#include <iterator>

#include "pylayer/names.hpp"

namespace qv::engine::layout {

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
};

inline constexpr Group kDozens[3] = {
    {&kFirstDozenLabel, kFirstDozen, std::size(kFirstDozen)},
    {&kSecondDozenLabel, kSecondDozen, std::size(kSecondDozen)},
    {&kThirdDozenLabel, kThirdDozen, std::size(kThirdDozen)},
};
inline constexpr Group kColumns[3] = {
    {&kFirstColumnLabel, kFirstColumn, std::size(kFirstColumn)},
    {&kSecondColumnLabel, kSecondColumn, std::size(kSecondColumn)},
    {&kThirdColumnLabel, kThirdColumn, std::size(kThirdColumn)},
};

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
inline constexpr Section kSections[3] = {
    {1, &kSectionALabel, kSectionA, std::size(kSectionA), 13, 0, -1},
    {2, &kSectionBLabel, kSectionB, std::size(kSectionB), 11, 13, 10},
    {3, &kSectionCLabel, kSectionC, std::size(kSectionC), 11, 20, 29},
};
// A stake on any label but the first section's is sized as the other two.
static_assert(kSections[1].size == kSections[2].size);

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

inline const Progression kProgressions[] = {
    {Name("Fibonacci"), 0, 0, nullptr},
    scaled("Scaled Progression A", kScaledA),
    scaled("Scaled Progression B", kScaledB),
    scaled("Scaled Progression C", kScaledC),
};

}  // namespace qv::engine::layout
