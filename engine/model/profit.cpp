// profit_brut, profit_brut_S: the gross return of a spin in base units, the
// winning stakes included.
#include "engine/model/layout.hpp"
#include "engine/frame/operations.hpp"

namespace qv::engine {

namespace {

struct GroupTest {
    Op classifier;
    const Name* label;
    long index;       // the group's number in `indexes`
    Op stakes;        // the stake operation of its half
    Py_ssize_t entry; // its entry in that operation's list
};

const GroupTest kGroupTests[] = {
    {Op::get_dozen, &layout::kFirstDozenLabel, 1, Op::bet_amount_per_dozens, 0},
    {Op::get_dozen, &layout::kSecondDozenLabel, 2, Op::bet_amount_per_dozens, 1},
    {Op::get_dozen, &layout::kThirdDozenLabel, 3, Op::bet_amount_per_dozens, 2},
    {Op::get_column, &layout::kFirstColumnLabel, 4, Op::bet_amount_per_columns, 0},
    {Op::get_column, &layout::kSecondColumnLabel, 5, Op::bet_amount_per_columns, 1},
    {Op::get_column, &layout::kThirdColumnLabel, 6, Op::bet_amount_per_columns, 2},
};


}  // namespace

Ref profit_brut(const Params<Op::profit_brut>& p) {
    PyObject* result = p.result;
    Ref brut_profit = py_int(0);
    Ref three = py_int(3);
    for (const GroupTest& t : kGroupTests) {
        // The label first, afresh for each test; then the membership.
        Ref label = call_op(t.classifier, {result});
        if (!equals(label.get(), t.label->get())) {
            continue;
        }
        Ref group = py_int(t.index);
        if (!contains(p.indexes, group.get())) {
            continue;
        }
        Ref stakes = call_op(t.stakes, {p.prog_option, p.steps, p.scales});
        Ref stake = get_item(stakes.get(), t.entry);
        Ref gross = multiply(three.get(), stake.get());
        brut_profit = Ref::checked(PyNumber_InPlaceAdd(brut_profit.get(), gross.get()));
    }
    return brut_profit;
}

Ref profit_brut_S(const Params<Op::profit_brut_S>& p) {
    PyObject* result = p.result;
    PyObject* index = p.index;
    Ref brut_profit = py_int(0);
    Ref thirty_six = py_int(36);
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
        Ref gross = multiply(thirty_six.get(), stake.get());
        Ref size = py_int(t.size);
        Ref per_number = true_divide(gross.get(), size.get());
        Ref rounded = round2(per_number.get());
        brut_profit = Ref::checked(PyNumber_InPlaceAdd(brut_profit.get(), rounded.get()));
    }
    return brut_profit;
}

}  // namespace qv::engine
