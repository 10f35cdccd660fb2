// The stake of a group at a step and scale of a progression, and the four
// stake operations built on it. Stakes are counted in base units.
#include "engine/model/progressions.hpp"

#include "engine/model/layout.hpp"
#include "engine/frame/operations.hpp"

namespace qv::engine {

namespace {
using layout::kProgressions;
constexpr int kProgressionCount = static_cast<int>(std::size(kProgressions));
}  // namespace

int option_index(PyObject* prog_option) {
    if (PyUnicode_CheckExact(prog_option)) {
        for (int i = 0; i < kProgressionCount; ++i) {
            if (PyUnicode_CompareWithASCIIString(prog_option, kProgressions[i].option.text()) == 0) {
                return i;
            }
        }
        return -1;
    }
    for (int i = 0; i < kProgressionCount; ++i) {
        if (check_status(PyObject_RichCompareBool(kProgressions[i].option.get(), prog_option, Py_EQ)) != 0) {
            return i;
        }
    }
    return -1;
}

namespace {

// A 1-based table coordinate as a 0-based index: `value - 1`, which must be
// a whole number and lie inside the table. Never wraps around.
Py_ssize_t table_index(PyObject* value, const char* what, int limit, const Name& option) {
    Ref one = py_int(1);
    Ref index = subtract(value, one.get());
    if (!PyIndex_Check(index.get())) {
        raise_format(PyExc_TypeError, "list indices must be integers or slices, not %.200s",
                     Py_TYPE(index.get())->tp_name);
    }
    // Clamped when it doesn't fit: it is then outside the table either way.
    const Py_ssize_t i = PyNumber_AsSsize_t(index.get(), nullptr);
    if (i == -1 && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    if (i < 0 || i >= limit) {
        raise_format(PyExc_IndexError, "%s has no %s %R: its %ss run from 1 to %d", option.text(), what, value,
                     what, limit);
    }
    return i;
}

// The progression value: the stake of one group at (step, scale).
Ref progression_value(int option, PyObject* step, PyObject* scale) {
    const layout::Progression& t = kProgressions[option];
    if (t.values == nullptr) {
        Ref fib = host(kFibonacci);
        Ref one = py_int(1);
        Ref position = subtract(step, one.get());
        return call(fib.get(), {position.get()});
    }
    const Py_ssize_t row = table_index(scale, "scale", t.scales, t.option);
    const Py_ssize_t column = table_index(step, "step", t.steps, t.option);
    return py_int(t.values[row * t.steps + column]);
}

bool step_above_zero(PyObject* step) {
    Ref zero = py_int(0);
    return compare(step, zero.get(), Py_GT);
}

// The stakes of the three groups from `first_position` on: entries
// first_position - 1 onwards of `steps` and `scales` (bet_amount_per_dozens
// reads entries 0-2, bet_amount_per_columns 3-5).
Ref amounts_per_group(PyObject* prog_option, PyObject* steps, PyObject* scales, long first_position) {
    const Py_ssize_t first = first_position - 1;
    Ref amounts = Ref::checked(PyList_New(layout::kGroupsOfAKind));
    for (Py_ssize_t k = 0; k < layout::kGroupsOfAKind; ++k) {
        PyList_SET_ITEM(amounts.get(), k, py_int(0).release());
    }
    for (Py_ssize_t k = 0; k < layout::kGroupsOfAKind; ++k) {
        Ref step = get_item(steps, first + k);
        Ref scale = get_item(scales, first + k);
        if (step_above_zero(step.get())) {
            const int option = option_index(prog_option);
            if (option >= 0) {
                Ref value = progression_value(option, step.get(), scale.get());
                check_status(PyList_SetItem(amounts.get(), k, value.release()));
            }
        }
    }
    return amounts;
}

Ref sum(PyObject* values) {
    return call(builtin(kSum).get(), {values});
}

}  // namespace

Ref bet_amount_per_dozens(const Params<Op::bet_amount_per_dozens>& p) {
    return amounts_per_group(p.prog_option, p.steps, p.scales, layout::kFirstDozenPosition);
}
Ref bet_amount_per_columns(const Params<Op::bet_amount_per_columns>& p) {
    return amounts_per_group(p.prog_option, p.steps, p.scales, layout::kFirstColumnPosition);
}

Ref bet_amount_per_section(const Params<Op::bet_amount_per_section>& p) {
    PyObject* prog_option = p.prog_option;
    PyObject* step = p.step;
    PyObject* scale = p.scale;
    const long length_section =
        equals(p.section, layout::kSections[0].label->get()) ? layout::kSections[0].size : layout::kSections[1].size;
    if (step_above_zero(step)) {
        const int option = option_index(prog_option);
        if (option >= 0) {
            Ref value = progression_value(option, step, scale);
            Ref length = py_int(length_section);
            return multiply(value.get(), length.get());
        }
    }
    // There is no stake to give for an unstaked step or an unknown option.
    raise(PyExc_UnboundLocalError,
          "cannot access local variable 'bet_amount_per_S' where it is not associated with a value");
}

Ref bet_amount_per_step(const Params<Op::bet_amount_per_step>& p) {
    Ref dozens = call_op(Op::bet_amount_per_dozens, {p.prog_option, p.steps, p.scales});
    Ref dozens_total = sum(dozens.get());
    Ref columns = call_op(Op::bet_amount_per_columns, {p.prog_option, p.steps, p.scales});
    Ref columns_total = sum(columns.get());
    return add(dozens_total.get(), columns_total.get());
}

}  // namespace qv::engine
