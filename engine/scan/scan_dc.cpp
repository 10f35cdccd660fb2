// scan_n_numbers_DC: watches the table until a dozen or a column has had no
// hit in the latest `scan_times` results, then sets the progression step of
// each group for the stake that follows.
#include <algorithm>
#include <array>
#include <cstddef>

#include "engine/model/layout.hpp"
#include "engine/scan/pass_loop.hpp"

namespace qv::engine {

namespace {

// The six groups in position order, so that the scan's positions (from 1)
// are the groups' positions.
constexpr std::array<scan::Group, layout::kTableGroups> table_groups() {
    std::array<scan::Group, layout::kTableGroups> groups{};
    for (long k = 0; k < layout::kGroupsOfAKind; ++k) {
        groups[static_cast<std::size_t>(layout::kFirstDozenPosition - 1 + k)] = {Op::get_dozen,
                                                                                 layout::kDozens[k].label};
        groups[static_cast<std::size_t>(layout::kFirstColumnPosition - 1 + k)] = {Op::get_column,
                                                                                  layout::kColumns[k].label};
    }
    return groups;
}
constexpr std::array<scan::Group, layout::kTableGroups> kGroups = table_groups();

bool has(const std::vector<long>& positions, long position) {
    return std::find(positions.begin(), positions.end(), position) != positions.end();
}

// The entry of `steps` for the group at `position`.
Py_ssize_t entry_of(long position) { return position - 1; }

void set_step(PyObject* steps, long position, long value) {
    Ref key = Ref::checked(PyLong_FromSsize_t(entry_of(position)));
    Ref step = Ref::checked(PyLong_FromLong(value));
    check_status(PyObject_SetItem(steps, key.get(), step.get()));
}

// One half of `steps`: the entries of the three groups at positions
// `first` onwards (the dozens, or the columns).
void fit_half(PyObject* steps, const std::vector<long>& absent, long first) {
    const long end = first + layout::kGroupsOfAKind;
    bool half_absent = false;
    for (long p = first; p < end; ++p) {
        half_absent = half_absent || has(absent, p);
    }
    if (!half_absent) {
        // Nothing of this half is staked now, so none of its steps may stay
        // above 0: the stake due is the sum over all six steps, and a step
        // left over here would be deducted for chips that are never placed.
        // This holds for the columns as for the dozens.
        for (long p = first; p < end; ++p) {
            set_step(steps, p, 0);
        }
        return;
    }
    Ref zero = Ref::checked(PyLong_FromLong(0));
    bool staked = false;
    for (long p = first; p < end && !staked; ++p) {
        Ref step = get_item(steps, entry_of(p));
        staked = compare(step.get(), zero.get(), Py_GT);
    }
    for (long p = first; p < end; ++p) {
        const bool is_absent = has(absent, p);
        if (staked) {
            // A group still absent keeps its step (or starts at 1); a group
            // that came up drops out.
            if (is_absent) {
                Ref step = get_item(steps, entry_of(p));
                if (equals(step.get(), zero.get())) {
                    set_step(steps, p, 1);
                }
            } else {
                set_step(steps, p, 0);
            }
        } else if (is_absent) {
            set_step(steps, p, 1);
        }
    }
}

void apply_step_rule(PyObject* steps, const std::vector<long>& absent, PyObject* first_steps) {
    if (truthy(first_steps)) {
        for (long p : absent) {
            set_step(steps, p, 1);
        }
        return;
    }
    fit_half(steps, absent, layout::kFirstDozenPosition);
    fit_half(steps, absent, layout::kFirstColumnPosition);
}

}  // namespace

Ref scan_n_numbers_DC(const Params<Op::scan_n_numbers_DC>& p) {
    scan::Trigger trigger = scan::watch(p, kGroups.data(), kGroups.size());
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
