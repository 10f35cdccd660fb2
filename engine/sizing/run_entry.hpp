// What a run of the sizing model does with its four amounts as it begins:
// the rounding at entry, the check of the base unit, and whether the run can
// be held in doubles (engine/sizing/native_run.hpp). Shared by the simulator
// and by the exact chance of the sizing command, so that both take the same
// amounts and refuse the same base units with the same message.
#pragma once

#include <cmath>

#include "engine/sizing/native_run.hpp"
#include "pylayer/pyops.hpp"

namespace qv::engine::sizing {

// The amounts rounded as the run rounds them, in this order; the base unit
// is not rounded.
struct EntryAmounts {
    Ref initial_balance;  // round(initial_balance, 2)
    Ref balance;          // round(initial_balance, 2), rounded once more
    Ref max_loss;         // round(max_loss, 2)
    Ref goal;             // round(goal, 2)
};

inline EntryAmounts round_at_entry(PyObject* initial_balance, PyObject* goal, PyObject* max_loss) {
    EntryAmounts a;
    a.initial_balance = round2(initial_balance);
    a.balance = round2(a.initial_balance.get());
    a.max_loss = round2(max_loss);
    a.goal = round2(goal);
    return a;
}

// Whether the base unit is a finite number above 0; comparisons that fail
// raise. A run with any other would never end (no stake would move the
// balance).
inline bool base_unit_usable(PyObject* base_unit) {
    if (PyFloat_CheckExact(base_unit)) {
        const double d = PyFloat_AS_DOUBLE(base_unit);
        return std::isfinite(d) && d > 0;
    }
    Ref zero = py_int(0);
    if (!compare(base_unit, zero.get(), Py_GT)) {
        return false;
    }
    if (PyLong_CheckExact(base_unit)) {
        return true;  // every int is finite
    }
    Ref infinity = py_float(HUGE_VAL);
    return compare(base_unit, infinity.get(), Py_LT);
}

// Refuses a base unit that is not usable with a ValueError.
inline void check_base_unit(PyObject* base_unit) {
    if (!base_unit_usable(base_unit)) {
        raise_format(PyExc_ValueError, "base_unit must be a finite number greater than 0, not %R", base_unit);
    }
}

// An exact int or float inside the exact range, as a double; `*is_int` says
// which it was.
inline bool exact_amount(PyObject* x, double* value, bool* is_int) {
    if (PyFloat_CheckExact(x)) {
        const double d = PyFloat_AS_DOUBLE(x);
        if (!(std::fabs(d) < kExactRange)) {
            return false;  // large, infinite or not a number
        }
        *value = d;
        *is_int = false;
        return true;
    }
    if (PyLong_CheckExact(x)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(x, &overflow);
        if (v == -1 && PyErr_Occurred() != nullptr) {
            throw_error();
        }
        if (overflow != 0 || v <= -static_cast<long long>(kExactRange) || v >= static_cast<long long>(kExactRange)) {
            return false;
        }
        *value = static_cast<double>(v);
        *is_int = true;
        return true;
    }
    return false;
}

// Whether the run can be held in doubles: the base unit and the rounded
// amounts are all exact ints or floats inside the exact range. `*int_base`
// and `*int_balance` say whether the base unit and the balance are ints.
inline bool native_amounts(PyObject* base_unit, const EntryAmounts& entered, NativeAmounts* out, bool* int_base,
                           bool* int_balance) {
    bool goal_int = false, loss_int = false;
    return exact_amount(base_unit, &out->base_unit, int_base) &&
           exact_amount(entered.initial_balance.get(), &out->initial_balance, int_balance) &&
           exact_amount(entered.max_loss.get(), &out->max_loss, &loss_int) &&
           exact_amount(entered.goal.get(), &out->goal, &goal_int);
}

}  // namespace qv::engine::sizing
