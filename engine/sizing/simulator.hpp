// One offline run of the sizing model: a stake on the first dozen every spin,
// Fibonacci stakes that restart after a win, stopping at the target or before
// a stake that could take the balance below the floor.
//
// A run is written twice over: once with the amounts held as doubles, for
// exact ints and floats small enough that every value of the run is held
// exactly (the interpreter's int and float arithmetic then gives the very
// same decisions), and once with interpreter objects and the interpreter's
// own arithmetic for everything else. A run that leaves the exact range
// part-way carries on in the object form from where it stands.
#pragma once

#include "engine/sizing/resolve.hpp"
#include "engine/sizing/run_entry.hpp"

namespace qv::engine::sizing {

// A run's two answers: the goal reached, or not.
inline const Name kYes("yes");
inline const Name kNo("no");

// The four amounts of a run after the rounding at entry
// (engine/sizing/run_entry.hpp).
struct RunAmounts {
    Ref base_unit;  // as given: the base unit is not rounded
    Ref initial_balance;
    Ref balance;
    Ref max_loss;
    Ref goal;

    // Set when all four are exact ints/floats inside the exact range.
    bool native = false;
    bool int_base = false;     // base_unit is an int: stakes stay ints
    bool int_balance = false;  // initial_balance is an int
    NativeAmounts held;

    // Whether a second run with the same arguments may reuse these amounts:
    // rounding exact ints and floats with the interpreter's own round() is a
    // pure function of the value.
    bool reusable = false;
};

// Rounds the amounts as a run begins and checks the base unit (a ValueError
// for one that is not usable).
RunAmounts prepare_run(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss);

// Plays one run; true when it ended at or above the target ("yes").
bool play_run(const RunAmounts& amounts, Wheel& wheel);

}  // namespace qv::engine::sizing
