// A number of a live run as the interpreter holds it: an int or a float.
// Every value of a native run stays inside sizing::kExactRange, where a
// double holds every int exactly and each int/float mix converts exactly,
// so the arithmetic below is the interpreter's, operation by operation.
#pragma once

#include "engine/sizing/native_run.hpp"

namespace qv::engine::native_live {

struct Number {
    double value = 0;
    bool is_int = true;

    static constexpr Number whole(double v) { return {v, true}; }
    static constexpr Number real(double v) { return {v, false}; }
};

inline Number operator+(Number a, Number b) { return {a.value + b.value, a.is_int && b.is_int}; }
inline Number operator-(Number a, Number b) { return {a.value - b.value, a.is_int && b.is_int}; }
inline Number operator*(Number a, Number b) { return {a.value * b.value, a.is_int && b.is_int}; }
// a / b: a float, always.
inline Number operator/(Number a, Number b) { return {a.value / b.value, false}; }
// round(x, 2): an int stays itself.
inline Number round2(Number x) { return x.is_int ? x : Number::real(sizing::round_cents(x.value)); }

inline bool operator<(Number a, Number b) { return a.value < b.value; }
inline bool operator<=(Number a, Number b) { return a.value <= b.value; }
inline bool operator>=(Number a, Number b) { return a.value >= b.value; }
inline bool operator==(Number a, Number b) { return a.value == b.value; }

}  // namespace qv::engine::native_live
