// Quorvex_Percentage and Quorvex_Optimal_Base_Unit: the chance of reaching
// the goal, estimated from simulated runs, and the table's best base unit.
#include <optional>

#include "engine/sizing/simulator.hpp"

namespace qv::engine {

namespace {

const Name kSimulatorName("Quorvex_Simulator");
const Name kPercentageName("Quorvex_Percentage");
const Name kGetBaseUnits("get_base_units");
const Name kIndex("index");
const Name kMax("max");
const Name kYes("yes");
const Name kProbabilityLine("Please wait while calculating the probability ...");
const Name kOptimalLine("Please wait while calculating the optimal base unit ...");

constexpr long kRepetition = 10000;

// The percentage without its line: kRepetition runs, each through whatever
// `Quorvex_Simulator` names at that moment. While that is still the
// engine's own, the run is played here directly; the amounts rounded at
// entry are kept from one run to the next when the rounding is known to
// give the same values again.
Ref estimate(Args a) {
    const Signature& simulator = signature(Op::Quorvex_Simulator);
    std::optional<sizing::RunAmounts> amounts;
    sizing::GlobalName simulator_name(kSimulatorName);
    sizing::Wheel wheel;
    long result = 0;
    for (long i = 0; i < kRepetition; ++i) {
        PyObject* bound = simulator_name.get();
        if (bound == own(Op::Quorvex_Simulator)) {
            bool yes = false;
            try {
                if (!amounts || !amounts->reusable) {
                    amounts = sizing::prepare_run(a[0], a[1], a[2], a[3]);
                }
                yes = sizing::play_run(*amounts, wheel);
            } catch (const PythonError&) {
                add_traceback(simulator.qualname.c_str(), simulator.module);
                throw;
            }
            result += yes ? 1 : 0;
        } else {
            Ref answer = call(bound, {a[0], a[1], a[2], a[3]});
            if (equals(answer.get(), kYes.get())) {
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

Ref Quorvex_Percentage(Args a) {
    print_line(kProbabilityLine.get());
    return estimate(a);
}

Ref Quorvex_Optimal_Base_Unit(Args a) {
    PyObject* casino = a[0];
    PyObject* table = a[1];
    PyObject* currency = a[2];
    PyObject* initial_balance = a[3];
    PyObject* goal = a[4];
    PyObject* max_loss = a[5];

    print_line(kOptimalLine.get());
    Ref percentages = Ref::checked(PyList_New(0));
    Ref get_base_units = host(kGetBaseUnits);
    Ref base_units = call(get_base_units.get(), {casino, table, currency});

    Ref entries = Ref::checked(PyObject_GetIter(base_units.get()));
    while (Ref base_unit = Ref::steal(PyIter_Next(entries.get()))) {
        PyObject* unit = base_unit.get();
        Ref percentage;
        // A base unit of 0 or less, or one that is not finite, can't be
        // simulated (its runs would never end): it is passed over like one
        // that doesn't fit.
        if (compare(unit, goal, Py_LE) && compare(unit, initial_balance, Py_LE) && compare(unit, max_loss, Py_LE) &&
            sizing::base_unit_usable(unit)) {
            Ref bound = global(kPercentageName);
            if (bound.get() == own(Op::Quorvex_Percentage)) {
                PyObject* const amounts[] = {unit, initial_balance, goal, max_loss};
                percentage = run_fixed_direct(signature(Op::Quorvex_Percentage), Args{amounts}, &estimate);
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

    Ref max_percentage = call(builtin(kMax), {percentages.get()});
    Ref index = call_method(percentages.get(), kIndex, {max_percentage.get()});
    Ref chosen = Ref::checked(PyObject_GetItem(base_units.get(), index.get()));
    return Ref::checked(PyTuple_Pack(2, chosen.get(), max_percentage.get()));
}

}  // namespace qv::engine
