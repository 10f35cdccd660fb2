// The roulette layout: dozens, columns and wheel sections, with their labels.
#pragma once

#include <array>

#include "pylayer/names.hpp"

namespace qv::engine::layout {

struct Group {
    Name label;
    const int* numbers;
    int size;
};

inline constexpr int kSectionA[] = {7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2};
inline constexpr int kSectionB[] = {25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10};
inline constexpr int kSectionC[] = {5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29};

inline constexpr int kFirstDozen[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
inline constexpr int kSecondDozen[] = {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
inline constexpr int kThirdDozen[] = {25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};

inline constexpr int kFirstColumn[] = {1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34};
inline constexpr int kSecondColumn[] = {2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 32, 35};
inline constexpr int kThirdColumn[] = {3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36};

// Group labels, the texts that the rest of the engine compares against.
extern const Name first_dozen, second_dozen, third_dozen;
extern const Name first_column, second_column, third_column;
extern const Name section_a, section_b, section_c;

}  // namespace qv::engine::layout
