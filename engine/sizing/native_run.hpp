// A run of the sizing model held in doubles: the bounds within which that is
// exact, its stakes in units, and the decision it makes before each spin.
// Shared by the simulator and by the exact chance of the sizing command, so
// that the chain walks through exactly the simulator's decisions.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/model/layout.hpp"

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

// The four amounts of a run after the rounding at entry, as doubles.
struct NativeAmounts {
    double base_unit = 0;
    double initial_balance = 0;
    double max_loss = 0;
    double goal = 0;
};

// The run's two levels and its base unit.
struct NativeLevels {
    double base_unit;
    double floor;   // initial_balance - max_loss
    double target;  // initial_balance + goal

    explicit NativeLevels(const NativeAmounts& a)
        : base_unit(a.base_unit), floor(a.initial_balance - a.max_loss), target(a.initial_balance + a.goal) {}

    bool reached(double balance) const { return balance >= target; }
};

enum class Decision {
    leave_range,  // a value would leave the exact range: go on with objects
    stop,         // the run ends here: reached(balance) tells how
    bet,          // the run stakes the bet and spins
};

// What the run does at `balance`, at position `index` of its stakes: it
// goes on while the balance is below the target and the stake can be made
// without going below the floor. For Decision::bet, `*bet` is the amount.
inline Decision decide(const NativeLevels& r, double balance, int index, double* bet) {
    if (index >= kFibCount) {
        return Decision::leave_range;
    }
    const double step = kFib.values[index];
    const double stake = r.base_unit * step;
    if (!(std::fabs(balance) < kExactRange && std::fabs(stake) < kExactRange)) {
        return Decision::leave_range;
    }
    if (!(balance >= r.floor + stake && balance < r.target)) {
        return Decision::stop;
    }
    *bet = step * r.base_unit;
    return Decision::bet;
}

// The balance after a win of `bet`, from the balance with the bet lost.
inline double after_win(double after_loss, double bet) {
    return after_loss + bet * static_cast<double>(layout::kGroupReturn);
}

// round(x, 2) of a float, as the interpreter rounds it: the exact binary
// value of x rounded half to even at the second decimal, then the nearest
// double to that decimal. Below kRoundFastLimit, x * 100 is split exactly
// into its rounded product and the product's error (fma), which decide the
// rounding; beyond it, the decimal text of the C library (exactly rounded)
// is read back.
inline constexpr double kRoundFastLimit = 1e13;
inline double round_cents(double x) {
    if (!(std::fabs(x) < kRoundFastLimit)) {
        if (!std::isfinite(x)) {
            return x;
        }
        char text[400];
        std::snprintf(text, sizeof text, "%.2f", x);
        return std::strtod(text, nullptr);
    }
    const double product = x * 100.0;
    const double error = std::fma(x, 100.0, -product);  // x * 100 == product + error
    const double nearest = std::nearbyint(product);
    const double beyond = product - nearest;  // exact: both lie within half a unit
    double whole = nearest;
    // The exact x * 100 is nearest + beyond + error; only when beyond is
    // close to a half can the error carry it over (0.5 - beyond is then
    // exact, as is -0.5 - beyond).
    if (beyond >= 0.25) {
        const double gap = 0.5 - beyond;
        if (error > gap || (error == gap && std::fmod(nearest, 2.0) != 0)) {
            whole = nearest + 1;
        }
    } else if (beyond <= -0.25) {
        const double gap = -0.5 - beyond;
        if (error < gap || (error == gap && std::fmod(nearest, 2.0) != 0)) {
            whole = nearest - 1;
        }
    }
    return whole / 100.0;
}

// round(x * 100) of a float: the interpreter's int of whole cents.
inline std::int64_t whole_cents(double x) { return static_cast<std::int64_t>(std::nearbyint(x * 100.0)); }

}  // namespace qv::engine::sizing
