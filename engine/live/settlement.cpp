// Settlement of a spin: the table's return into the balance, then the next
// step of the progression, and the stake that the next cycle will test.
#include "engine/model/layout.hpp"
#include "engine/live/run.hpp"

namespace qv::engine::live {

namespace {

// The scaled progression of `prog_option`, whose table's sizes are its
// limits: a step above `steps` moves to the next scale, a scale above
// `scales` starts the progression over. Null for the Fibonacci progression
// (and any other option): it has no limit.
const layout::Progression* limits_of(PyObject* prog_option) {
    for (const layout::Progression& progression : layout::kProgressions) {
        if (progression.values == nullptr) {
            continue;
        }
        if (equals(prog_option, progression.option.get())) {
            return &progression;
        }
    }
    return nullptr;
}

// {label: group} for the labels of three groups of layout.hpp, numbered
// from `first_group`; a label outside it maps to None. Made once: the map
// never leaves this file, so nothing can change it.
template <class G>
PyObject* group_map(const G (&groups)[layout::kGroupsOfAKind], long first_group, PyObject*& made) {
    if (made != nullptr) {
        return made;
    }
    Ref map = Ref::checked(PyDict_New());
    for (long i = 0; i < layout::kGroupsOfAKind; ++i) {
        Ref group = py_int(first_group + i);
        check_status(PyDict_SetItem(map.get(), groups[i].label->get(), group.get()));
    }
    made = map.release();
    return made;
}

// map.get(label)
Ref group_of(PyObject* map, PyObject* label) {
    PyObject* group = PyDict_GetItemWithError(map, label);
    if (group == nullptr && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    return Ref::borrow(group != nullptr ? group : Py_None);
}

void add_return(RunState& run, PyObject* gross) {
    Ref amount = money(run, gross);
    run.balance = add(run.balance.get(), amount.get());
}

bool new_high(RunState& run) {
    if (!compare(run.balance.get(), run.initial_balance_1.get(), Py_GE)) {
        return false;
    }
    run.initial_balance_1 = run.balance.dup();
    return true;
}

void set_item(PyObject* list, long i, PyObject* value) {
    Ref key = py_int(i);
    check_status(PyObject_SetItem(list, key.get(), value));
}

void set_all(PyObject* list, long value) {
    Ref v = py_int(value);
    for (long x = 0; x < layout::kTableGroups; ++x) {
        set_item(list, x, v.get());
    }
}

// A staked group of `map` that the result won drops out of the progression:
// its step, at entry position - 1, goes to 0.
void drop_winner(RunState& run, PyObject* map, PyObject* label) {
    Ref group = group_of(map, label);
    if (!contains(run.indexes.get(), group.get())) {
        return;
    }
    Ref one = py_int(1);
    Ref entry = subtract(group.get(), one.get());
    Ref zero = py_int(0);
    check_status(PyObject_SetItem(run.steps.get(), entry.get(), zero.get()));
}

// A step past the end of its row moves every group to the next row; a row
// past the last one starts every group over at step 1, scale 1.
void keep_within_tables(RunState& run) {
    const layout::Progression* limits = limits_of(run.prog_option.get());
    Ref zero = py_int(0);
    Ref one = py_int(1);
    for (long i = 0; i < layout::kTableGroups; ++i) {
        Ref step = get_item(run.steps.get(), i);
        if (!compare(step.get(), zero.get(), Py_NE) || limits == nullptr) {
            continue;
        }
        Ref step_limit = py_int(limits->steps);
        Ref scale_limit = py_int(limits->scales);
        if (compare(step.get(), step_limit.get(), Py_GT)) {
            set_all(run.steps.get(), 1);
            for (long x = 0; x < layout::kTableGroups; ++x) {
                Ref scale = get_item(run.scales.get(), x);
                Ref raised = add(scale.get(), one.get());
                set_item(run.scales.get(), x, raised.get());
            }
        }
        Ref scale = get_item(run.scales.get(), i);
        if (compare(scale.get(), scale_limit.get(), Py_GT)) {
            set_all(run.steps.get(), 1);
            set_all(run.scales.get(), 1);
        }
    }
}

// Every staked group's step one further; unstaked groups stay at 0.
Ref raised_steps(PyObject* steps) {
    Ref raised = Ref::checked(PyList_New(0));
    Ref zero = py_int(0);
    Ref one = py_int(1);
    Ref iterator = Ref::checked(PyObject_GetIter(steps));
    while (Ref x = Ref::steal(PyIter_Next(iterator.get()))) {
        Ref next = compare(x.get(), zero.get(), Py_NE) ? add(x.get(), one.get()) : zero.dup();
        check_status(PyList_Append(raised.get(), next.get()));
    }
    if (PyErr_Occurred() != nullptr) {
        throw_error();
    }
    return raised;
}

void settle_groups(RunState& run) {
    Ref gross = call_op(Op::profit_brut, {run.result.get(), run.prog_option.get(), run.steps.get(),
                                          run.scales.get(), run.indexes.get()});
    add_return(run, gross.get());

    if (new_high(run)) {
        run.steps = list_of(0, layout::kTableGroups);
        run.scales = list_of(1, layout::kTableGroups);
        run.scan = true;
    } else {
        Ref dozen_label = call_op(Op::get_dozen, {run.result.get()});
        Ref column_label = call_op(Op::get_column, {run.result.get()});
        run.steps = raised_steps(run.steps.get());

        static PyObject* dozen_map = nullptr;
        static PyObject* column_map = nullptr;
        drop_winner(run, group_map(layout::kDozens, layout::kFirstDozenPosition, dozen_map), dozen_label.get());
        drop_winner(run, group_map(layout::kColumns, layout::kFirstColumnPosition, column_map),
                    column_label.get());

        run.scan = true;
        keep_within_tables(run);
    }

    print_steps_and_scales(run);
    Ref stake = call_op(Op::bet_amount_per_step, {run.prog_option.get(), run.steps.get(), run.scales.get()});
    run.bet_amount = money(run, stake.get());
}

void settle_section(RunState& run) {
    // Before any scan has chosen a section nothing is staked, so nothing wins.
    PyObject* index = run.index ? run.index.get() : Py_None;
    Ref gross =
        call_op(Op::profit_brut_S, {run.result.get(), run.prog_option.get(), run.step.get(), run.scale.get(), index});
    add_return(run, gross.get());

    Ref one = py_int(1);
    if (new_high(run)) {
        run.step = one.dup();
        run.scale = one.dup();
        run.scan = true;
    } else {
        Ref section_label = call_op(Op::get_section, {run.result.get()});
        run.step = add(run.step.get(), one.get());

        static PyObject* section_map = nullptr;
        Ref section = group_of(group_map(layout::kSections, layout::kSections[0].index, section_map),
                               section_label.get());
        if (run.index && equals(section.get(), run.index.get())) {
            run.step = one.dup();
            run.scan = true;
        }

        const layout::Progression* limits = limits_of(run.prog_option.get());
        if (compare(run.step.get(), one.get(), Py_NE) && limits != nullptr) {
            Ref step_limit = py_int(limits->steps);
            if (compare(run.step.get(), step_limit.get(), Py_GT)) {
                run.step = one.dup();
                run.scale = add(run.scale.get(), one.get());
            }
            Ref scale_limit = py_int(limits->scales);
            if (compare(run.scale.get(), scale_limit.get(), Py_GT)) {
                run.step = one.dup();
                run.scale = one.dup();
            }
        }
    }

    print_steps_and_scales(run);
    const int row = section_row(run);
    if (row >= 0) {
        Ref stake = call_op(Op::bet_amount_per_section, {run.prog_option.get(), run.step.get(), run.scale.get(),
                                                         kSectionRows[row].label->get()});
        run.bet_amount = money(run, stake.get());
    }
}

}  // namespace

void settle(RunState& run) {
    if (plays_dozens_and_columns(run)) {
        settle_groups(run);
    } else {
        settle_section(run);
    }
}

}  // namespace qv::engine::live
