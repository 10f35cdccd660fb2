// profit_brut, profit_brut_S: the gross return of a spin in base units, the
// winning stakes included.
#include "engine/model/layout.hpp"
#include "engine/frame/operations.hpp"

namespace qv::engine {

namespace {

// The dozens, then the columns: each group is tested in position order.
struct TableHalf {
    Op classifier;
    const layout::Group* groups;  // kGroupsOfAKind of them
    long first_position;          // the first group's number in `indexes`
    Op stakes;                    // the stake operation of the half, one entry per group
};

const TableHalf kHalves[] = {
    {Op::get_dozen, layout::kDozens, layout::kFirstDozenPosition, Op::bet_amount_per_dozens},
    {Op::get_column, layout::kColumns, layout::kFirstColumnPosition, Op::bet_amount_per_columns},
};

}  // namespace

Ref profit_brut(const Params<Op::profit_brut>& p) {
    PyObject* result = p.result;
    Ref brut_profit = py_int(0);
    Ref group_return = py_int(layout::kGroupReturn);
    for (const TableHalf& half : kHalves) {
        for (long k = 0; k < layout::kGroupsOfAKind; ++k) {
            // The label first, afresh for each test; then the membership.
            Ref label = call_op(half.classifier, {result});
            if (!equals(label.get(), half.groups[k].label->get())) {
                continue;
            }
            Ref group = py_int(half.first_position + k);
            if (!contains(p.indexes, group.get())) {
                continue;
            }
            Ref stakes = call_op(half.stakes, {p.prog_option, p.steps, p.scales});
            Ref stake = get_item(stakes.get(), k);
            Ref gross = multiply(group_return.get(), stake.get());
            brut_profit = Ref::checked(PyNumber_InPlaceAdd(brut_profit.get(), gross.get()));
        }
    }
    return brut_profit;
}

Ref profit_brut_S(const Params<Op::profit_brut_S>& p) {
    PyObject* result = p.result;
    PyObject* index = p.index;
    Ref brut_profit = py_int(0);
    Ref number_return = py_int(layout::kNumberReturn);
    for (const layout::Section& t : layout::kSections) {
        Ref label = call_op(Op::get_section, {result});
        if (!equals(label.get(), t.label->get())) {
            continue;
        }
        Ref number = py_int(t.index);
        if (!equals(index, number.get())) {
            continue;
        }
        Ref stake = call_op(Op::bet_amount_per_section, {p.prog_option, p.step, p.scale, t.label->get()});
        // The stake is spread over the section's numbers; one of them wins.
        Ref gross = multiply(number_return.get(), stake.get());
        Ref size = py_int(t.size);
        Ref per_number = true_divide(gross.get(), size.get());
        Ref rounded = round2(per_number.get());
        brut_profit = Ref::checked(PyNumber_InPlaceAdd(brut_profit.get(), rounded.get()));
    }
    return brut_profit;
}

}  // namespace qv::engine
