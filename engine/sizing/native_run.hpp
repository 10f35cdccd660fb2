// The bounds within which a simulated run is kept in doubles, and its stakes
// in units. Shared by the simulator and by the exact chance of the sizing
// command, so that the chain walks through exactly the simulator's decisions.
#pragma once

namespace qv::engine::sizing {

// Every value of a native run stays below this in magnitude, so that every
// whole-number value of the run (ints, and sums and products of ints) is
// held exactly by a double and every int/float mix is converted exactly,
// as the interpreter converts it. Three stakes and a balance fit under 2**53.
inline constexpr double kExactRange = 1125899906842624.0;  // 2**50

// The stakes in units, 1, 1, 2, 3, 5, ...: the first 78 are below 2**53.
inline constexpr int kFibCount = 78;
struct FibTable {
    double values[kFibCount];
    constexpr FibTable() : values() {
        values[0] = 1;
        values[1] = 1;
        for (int i = 2; i < kFibCount; ++i) {
            values[i] = values[i - 1] + values[i - 2];
        }
    }
};
inline constexpr FibTable kFib;

}  // namespace qv::engine::sizing
