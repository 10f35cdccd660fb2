// Quorvex_Percentage and Quorvex_Optimal_Base_Unit: the chance of reaching
// the goal, estimated from simulated runs, and the table's best base unit.
#include <optional>

#include "engine/sizing/simulator.hpp"
#include "pylayer/signals.hpp"

namespace qv::engine {

namespace {

const Name kProbabilityLine("Please wait while calculating the probability ...");
const Name kOptimalLine("Please wait while calculating the optimal base unit ...");

constexpr long kRepetition = 10000;

// The percentage without its line: kRepetition runs, each through whatever
// `Quorvex_Simulator` names at that moment. While that is still the
// engine's own, the run is played here directly; the amounts rounded at
// entry are kept from one run to the next when the rounding is known to
// give the same values again.
Ref estimate(const Params<Op::Quorvex_Percentage>& p) {
    const Signature& simulator = signature(Op::Quorvex_Simulator);
    std::optional<sizing::RunAmounts> amounts;
    sizing::GlobalName simulator_name(op_name(Op::Quorvex_Simulator));
    sizing::Wheel wheel;
    SignalPoll signals;  // a run may make no spin, and a simulator bound here be a C function
    long result = 0;
    for (long i = 0; i < kRepetition; ++i) {
        signals();
        PyObject* bound = simulator_name.get();
        if (bound == own(Op::Quorvex_Simulator)) {
            bool yes = false;
            try {
                if (!amounts || !amounts->reusable) {
                    amounts = sizing::prepare_run(p.base_unit, p.initial_balance, p.goal, p.max_loss);
                }
                yes = sizing::play_run(*amounts, wheel);
            } catch (const PythonError&) {
                add_traceback(simulator.qualname.c_str(), simulator.module);
                throw;
            }
            result += yes ? 1 : 0;
        } else {
            Ref answer = call(bound, {p.base_unit, p.initial_balance, p.goal, p.max_loss});
            if (equals(answer.get(), sizing::kYes.get())) {
                ++result;
            }
        }
    }
    Ref successes = py_int(result * 100);
    Ref repetition = py_int(kRepetition);
    Ref share = true_divide(successes.get(), repetition.get());
    return round2(share.get());
}

}  // namespace

Ref Quorvex_Percentage(const Params<Op::Quorvex_Percentage>& p) {
    print_line(kProbabilityLine.get());
    return estimate(p);
}

Ref Quorvex_Optimal_Base_Unit(const Params<Op::Quorvex_Optimal_Base_Unit>& p) {
    PyObject* casino = p.casino;
    PyObject* table = p.table;
    PyObject* currency = p.currency;
    PyObject* initial_balance = p.initial_balance;
    PyObject* goal = p.goal;
    PyObject* max_loss = p.max_loss;

    print_line(kOptimalLine.get());
    Ref percentages = Ref::checked(PyList_New(0));
    Ref get_base_units = host(kGetBaseUnits);
    Ref base_units = call(get_base_units.get(), {casino, table, currency});

    Ref entries = Ref::checked(PyObject_GetIter(base_units.get()));
    while (Ref base_unit = Ref::steal(PyIter_Next(entries.get()))) {
        check_signals();
        PyObject* unit = base_unit.get();
        Ref percentage;
        // A base unit of 0 or less, or one that is not finite, can't be
        // simulated (its runs would never end): it is passed over like one
        // that doesn't fit.
        if (compare(unit, goal, Py_LE) && compare(unit, initial_balance, Py_LE) && compare(unit, max_loss, Py_LE) &&
            sizing::base_unit_usable(unit)) {
            Ref bound = global(op_name(Op::Quorvex_Percentage));
            if (bound.get() == own(Op::Quorvex_Percentage)) {
                const Params<Op::Quorvex_Percentage> amounts{unit, initial_balance, goal, max_loss};
                percentage = run_direct(signature(Op::Quorvex_Percentage), amounts, &estimate);
            } else {
                percentage = call(bound.get(), {unit, initial_balance, goal, max_loss});
            }
        } else {
            percentage = py_float(0.0);
        }
        check_status(PyList_Append(percentages.get(), percentage.get()));
    }
    if (PyErr_Occurred() != nullptr) {
        throw_error();
    }

    Ref max_percentage = call(builtin(kMax).get(), {percentages.get()});
    Ref index = call_method(percentages.get(), kIndex, {max_percentage.get()});
    Ref chosen = Ref::checked(PyObject_GetItem(base_units.get(), index.get()));
    return Ref::checked(PyTuple_Pack(2, chosen.get(), max_percentage.get()));
}

}  // namespace qv::engine
