// scan_n_numbers_DC: watches the table until a dozen or a column has had no
// hit in the latest `scan_times` results, then sets the progression step of
// each group for the stake that follows.
#include <algorithm>

#include "engine/model/layout.hpp"
#include "engine/scan/pass_loop.hpp"

namespace qv::engine {

namespace {

const scan::Group kGroups[] = {
    {Op::get_dozen, &layout::kFirstDozenLabel},   {Op::get_dozen, &layout::kSecondDozenLabel},
    {Op::get_dozen, &layout::kThirdDozenLabel},   {Op::get_column, &layout::kFirstColumnLabel},
    {Op::get_column, &layout::kSecondColumnLabel}, {Op::get_column, &layout::kThirdColumnLabel},
};

bool has(const std::vector<long>& positions, long position) {
    return std::find(positions.begin(), positions.end(), position) != positions.end();
}

void set_step(PyObject* steps, Py_ssize_t entry, long value) {
    Ref key = Ref::checked(PyLong_FromSsize_t(entry));
    Ref step = Ref::checked(PyLong_FromLong(value));
    check_status(PyObject_SetItem(steps, key.get(), step.get()));
}

// One half of `steps`: entries first..first+2, for the groups at positions
// first+1..first+3 (the dozens, or the columns).
void fit_half(PyObject* steps, const std::vector<long>& absent, Py_ssize_t first) {
    bool half_absent = false;
    for (long p = first + 1; p <= first + 3; ++p) {
        half_absent = half_absent || has(absent, p);
    }
    if (!half_absent) {
        // Nothing of this half is staked now, so none of its steps may stay
        // above 0: the stake due is the sum over all six steps, and a step
        // left over here would be deducted for chips that are never placed.
        // This holds for the columns as for the dozens.
        for (Py_ssize_t e = first; e < first + 3; ++e) {
            set_step(steps, e, 0);
        }
        return;
    }
    Ref zero = Ref::checked(PyLong_FromLong(0));
    bool staked = false;
    for (Py_ssize_t e = first; e < first + 3 && !staked; ++e) {
        Ref step = get_item(steps, e);
        staked = compare(step.get(), zero.get(), Py_GT);
    }
    for (Py_ssize_t e = first; e < first + 3; ++e) {
        const bool is_absent = has(absent, static_cast<long>(e) + 1);
        if (staked) {
            // A group still absent keeps its step (or starts at 1); a group
            // that came up drops out.
            if (is_absent) {
                Ref step = get_item(steps, e);
                if (equals(step.get(), zero.get())) {
                    set_step(steps, e, 1);
                }
            } else {
                set_step(steps, e, 0);
            }
        } else if (is_absent) {
            set_step(steps, e, 1);
        }
    }
}

void apply_step_rule(PyObject* steps, const std::vector<long>& absent, PyObject* first_steps) {
    if (truthy(first_steps)) {
        for (long p : absent) {
            set_step(steps, p - 1, 1);
        }
        return;
    }
    fit_half(steps, absent, 0);
    fit_half(steps, absent, 3);
}

}  // namespace

Ref scan_n_numbers_DC(const Params<Op::scan_n_numbers_DC>& p) {
    scan::Trigger trigger = scan::watch(p, kGroups, std::size(kGroups));
    Ref indexes = Ref::checked(PyList_New(0));
    for (long absent : trigger.absent) {
        Ref position = Ref::checked(PyLong_FromLong(absent));
        check_status(PyList_Append(indexes.get(), position.get()));
    }
    PyObject* steps = p.steps;
    PyObject* scales = p.scales;
    apply_step_rule(steps, trigger.absent, p.first_steps);
    return Ref::checked(PyTuple_Pack(4, indexes.get(), steps, scales, trigger.numbers.get()));
}

}  // namespace qv::engine
