// Quorvex_Simulator: one offline run against Rulvanta's wheel simulator.
#include "engine/sizing/simulator.hpp"

#include "engine/sizing/native_run.hpp"
#include "engine/model/layout.hpp"

#include <cmath>

namespace qv::engine::sizing {

namespace {

// The run stakes the first dozen, which wins on `1 <= result <= 12`.
constexpr const layout::Group& kStakedDozen = layout::kDozens[0];

bool is_win(PyObject* result) {
    constexpr long lowest = kStakedDozen.lowest();
    constexpr long highest = kStakedDozen.highest();
    if (PyLong_CheckExact(result) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(result))) {
        const Py_ssize_t v = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(result));
        return lowest <= v && v <= highest;
    }
    if (PyFloat_CheckExact(result)) {
        const double v = PyFloat_AS_DOUBLE(result);
        return static_cast<double>(lowest) <= v && v <= static_cast<double>(highest);
    }
    Ref low = py_int(lowest);
    if (!compare(low.get(), result, Py_LE)) {
        return false;
    }
    Ref high = py_int(highest);
    return compare(result, high.get(), Py_LE);
}

Ref fresh_fibonacci() {
    Ref list = Ref::checked(PyList_New(2));
    for (Py_ssize_t i = 0; i < 2; ++i) {
        PyList_SET_ITEM(list.get(), i, py_int(1).release());
    }
    return list;
}

// The list as it stands at position `index`: [1, 1] extended one element
// per loss from the second loss in a row on.
Ref fibonacci_upto(Py_ssize_t index) {
    Ref list = fresh_fibonacci();
    while (PyList_GET_SIZE(list.get()) < index + 1) {
        const Py_ssize_t n = PyList_GET_SIZE(list.get());
        Ref next = add(PyList_GET_ITEM(list.get(), n - 1), PyList_GET_ITEM(list.get(), n - 2));
        check_status(PyList_Append(list.get(), next.get()));
    }
    return list;
}

// The run with interpreter objects and the interpreter's arithmetic, from
// the given balance and position on.
bool play_objects(const RunAmounts& a, Wheel& wheel, Ref balance, Ref fibonacci, Py_ssize_t index) {
    Ref group_return = py_int(layout::kGroupReturn);
    // The amounts' arithmetic, their comparisons and the wheel may run Python
    // code, which can reach the list and change it: every element is read
    // afresh, checked and owned, as fibonacci[i] reads it.
    for (;;) {
        {
            Ref floor = subtract(a.initial_balance.get(), a.max_loss.get());
            Ref step = get_item(fibonacci.get(), index);
            Ref stake = multiply(a.base_unit.get(), step.get());
            Ref lowest = add(floor.get(), stake.get());
            if (!compare(balance.get(), lowest.get(), Py_GE)) {
                break;
            }
            Ref target = add(a.initial_balance.get(), a.goal.get());
            if (!compare(balance.get(), target.get(), Py_LT)) {
                break;
            }
        }
        Ref step = get_item(fibonacci.get(), index);
        Ref bet = multiply(step.get(), a.base_unit.get());
        Ref result = wheel.spin();
        balance = Ref::checked(PyNumber_InPlaceSubtract(balance.get(), bet.get()));
        if (is_win(result.get())) {
            Ref gain = multiply(bet.get(), group_return.get());
            balance = Ref::checked(PyNumber_InPlaceAdd(balance.get(), gain.get()));
            fibonacci = fresh_fibonacci();
            index = 0;
        } else {
            if (index + 1 >= PyList_GET_SIZE(fibonacci.get())) {
                Ref last = get_item(fibonacci.get(), -1);
                Ref before = get_item(fibonacci.get(), -2);
                Ref next = add(last.get(), before.get());
                check_status(PyList_Append(fibonacci.get(), next.get()));
            }
            ++index;
        }
    }
    Ref target = add(a.initial_balance.get(), a.goal.get());
    return compare(balance.get(), target.get(), Py_GE);
}

bool exact_type(PyObject* x) { return PyLong_CheckExact(x) || PyFloat_CheckExact(x); }

}  // namespace

RunAmounts prepare_run(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss) {
    EntryAmounts entered = round_at_entry(initial_balance, goal, max_loss);
    check_base_unit(base_unit);
    RunAmounts a;
    a.base_unit = Ref::borrow(base_unit);
    a.reusable = exact_type(base_unit) && exact_type(initial_balance) && exact_type(goal) && exact_type(max_loss);
    a.native = native_amounts(base_unit, entered, &a.held, &a.int_base, &a.int_balance);
    a.initial_balance = std::move(entered.initial_balance);
    a.balance = std::move(entered.balance);
    a.max_loss = std::move(entered.max_loss);
    a.goal = std::move(entered.goal);
    return a;
}

bool play_run(const RunAmounts& a, Wheel& wheel) {
    if (!a.native) {
        return play_objects(a, wheel, a.balance.dup(), fresh_fibonacci(), 0);
    }
    const NativeLevels levels(a.held);
    double balance = a.held.initial_balance;
    int index = 0;
    bool spun = false;
    for (;;) {
        double bet = 0;
        const Decision decision = decide(levels, balance, index, &bet);
        if (decision == Decision::leave_range) {
            break;
        }
        if (decision == Decision::stop) {
            return levels.reached(balance);
        }
        Ref result = wheel.spin();
        spun = true;
        balance -= bet;
        const bool win = is_win(result.get());
        result.drop();  // the spin's one reference, at the pace of a C wheel
        if (win) {
            balance = after_win(balance, bet);
            index = 0;
        } else {
            ++index;
        }
    }
    // Out of the exact range: the run goes on with objects from here. The
    // balance is an int exactly when the balance and the stakes are.
    Ref held;
    if (!spun) {
        held = a.balance.dup();
    } else if (a.int_balance && a.int_base) {
        held = Ref::checked(PyLong_FromDouble(balance));
    } else {
        held = py_float(balance);
    }
    return play_objects(a, wheel, std::move(held), fibonacci_upto(index), index);
}

}  // namespace qv::engine::sizing

namespace qv::engine {

Ref Quorvex_Simulator(const Params<Op::Quorvex_Simulator>& p) {
    sizing::RunAmounts amounts = sizing::prepare_run(p.base_unit, p.initial_balance, p.goal, p.max_loss);
    sizing::Wheel wheel;
    return Ref::borrow(sizing::play_run(amounts, wheel) ? sizing::kYes.get() : sizing::kNo.get());
}

}  // namespace qv::engine
