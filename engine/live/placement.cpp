// Stake placement. Rulvanta's find_best_combination splits the amount for one
// bet spot into chips; each chip value is selected once and then clicked onto
// the spot as many times as the map says, in the map's own order.
#include "engine/live/placement.hpp"

#include "engine/model/layout.hpp"

namespace qv::engine::live {

namespace {


// What range(count) would count to: a whole number (or what stands for one);
// a real number or a text is a TypeError.
Py_ssize_t click_count(PyObject* count) {
    Ref whole = Ref::checked(PyNumber_Index(count));
    Py_ssize_t n = PyLong_AsSsize_t(whole.get());
    if (n == -1 && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    return n;
}

// Each click on a bet spot is followed by a short pause, so that the table
// registers every chip.
void click_times(Py_ssize_t times, const Name& click, const RunState& run, PyObject* spot) {
    for (Py_ssize_t k = 0; k < times; ++k) {
        call(host(click).get(), {run.casino, run.table, spot});
        Ref pause = py_float(0.01);
        sleep_for(pause.get());
    }
}

// Rulvanta's chips for `amount`, as (chip value, count) pairs in map order.
template <typename ForEachChip>
void for_each_chip(const RunState& run, PyObject* amount, ForEachChip&& place) {
    Ref unit_counts_dict =
        call(host(kFindBestCombination).get(), {run.casino, run.table, run.currency, amount, run.version});
    Ref pairs = call_method(unit_counts_dict.get(), kItems, {});
    Ref iterator = Ref::checked(PyObject_GetIter(pairs.get()));
    while (Ref pair = Ref::steal(PyIter_Next(iterator.get()))) {
        auto chip = unpack<2>(pair.get());
        PyObject* base_unit_1 = chip[0].get();
        call(host(kClickAtBaseUnit).get(), {run.casino, run.table, run.currency, base_unit_1, run.balance.get(),
                                            run.initial_balance.get(), run.version});
        place(click_count(chip[1].get()));
    }
    if (PyErr_Occurred() != nullptr) {
        throw_error();
    }
}

}  // namespace

void place_group_stakes(const RunState& run) {
    PyObject* indexes = run.indexes.get();
    const Py_ssize_t length = PyObject_Length(indexes);
    if (length < 0) {
        throw_error();
    }
    // Dozens are clicked by their number, which is their position; columns
    // by theirs, their position less the dozens before them.
    static_assert(layout::kFirstDozenPosition == 1);
    Ref last_dozen = py_int(layout::kFirstColumnPosition - 1);
    Ref first_dozen = py_int(layout::kFirstDozenPosition);
    Ref first_column = py_int(layout::kFirstColumnPosition);
    for (Py_ssize_t i = 0; i < length; ++i) {
        Ref g = Ref::checked(PySequence_GetItem(indexes, i));
        const bool dozen = compare(g.get(), last_dozen.get(), Py_LE);
        Ref stakes = call_op(dozen ? Op::bet_amount_per_dozens : Op::bet_amount_per_columns,
                             {run.prog_option.get(), run.steps.get(), run.scales.get()});
        Ref entry = subtract(g.get(), dozen ? first_dozen.get() : first_column.get());
        Ref stake = Ref::checked(PyObject_GetItem(stakes.get(), entry.get()));
        Ref amount = money(run, stake.get());

        Ref spot = dozen ? g.dup() : subtract(g.get(), last_dozen.get());
        for_each_chip(run, amount.get(), [&](Py_ssize_t count) {
            click_times(count, dozen ? kClickOnTwelve : kClickOnColumn, run, spot.get());
        });
    }
}

void place_section_stake(const RunState& run) {
    const int row = section_row(run);
    if (row < 0) {
        return;  // no section chosen yet: nothing goes on the table
    }
    const SectionRow& section = kSectionRows[row];
    {
        Ref length = py_int(section.wheel_length);
        call(host(kAdjustLengthSection).get(), {run.casino, run.table, length.get()});
    }
    Ref stake = call_op(Op::bet_amount_per_section,
                        {run.prog_option.get(), run.step.get(), run.scale.get(), section.label->get()});
    Ref total = multiply(stake.get(), run.base_unit);
    Ref divisor = py_int(section.size);
    Ref per_number = true_divide(total.get(), divisor.get());
    Ref amount = cents(per_number.get());

    Ref centre = py_int(section.wheel_centre);
    for_each_chip(run, amount.get(), [&](Py_ssize_t count) {
        click_times(count, kClickOnTheWheel, run, centre.get());
        // The wheel click covers all but one number of the second and third
        // sections; that one is clicked on its own.
        if (section.single_number >= 0) {
            Ref single = py_int(section.single_number);
            click_times(count, kClickOnNumber, run, single.get());
        }
    });
}

}  // namespace qv::engine::live
