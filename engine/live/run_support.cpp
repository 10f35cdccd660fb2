// Small pieces shared by the phases of a live run.
#include "engine/model/layout.hpp"
#include "engine/live/run.hpp"
#include "facts/strategy_options.hpp"

namespace qv::engine::live {

namespace {
const Name kDC(facts::kDozensAndColumns.value);
const Name kStepsLine("steps:"), kScalesLine("scales:");
}  // namespace

Ref list_of(long value, std::size_t count) {
    Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(count)));
    for (std::size_t i = 0; i < count; ++i) {
        // PyList_SET_ITEM takes over the reference it is given, so release() hands it on and the
        // Ref does not drop it a second time.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), py_int(value).release());
    }
    return list;
}

Ref list_with(std::initializer_list<PyObject*> items) {
    Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t i = 0;
    for (PyObject* item : items) {
        // The list needs a reference of its own to each item, because the caller keeps the one it
        // passed in.
        PyList_SET_ITEM(list.get(), i++, Ref::borrow(item).release());
    }
    return list;
}

Ref money(const RunState& run, PyObject* stake) {
    // Rounding comes after the multiplication: 3 units of 0.35 make 1.05, whereas a cent lost in
    // the unit would count three times.
    Ref amount = multiply(stake, run.base_unit);
    return cents(amount.get());
}

bool plays_dozens_and_columns(const RunState& run) { return equals(run.type.get(), kDC.get()); }

int section_row(const RunState& run) {
    // A null index must not reach equals() below.
    if (!run.index) {
        return -1;
    }
    // Rows count from 0 and section numbers from 1, so index 3 gives row 2.
    for (int row = 0; row < static_cast<int>(std::size(kSectionRows)); ++row) {
        Ref number = py_int(kSectionRows[row].index);
        if (equals(run.index.get(), number.get())) {
            return row;
        }
    }
    return -1;
}

// Both lists hold one entry per dozen or column; a wheel section's own step and scale are not in
// them.
void print_steps_and_scales(const RunState& run) {
    print_with(kStepsLine, run.steps.get());
    print_with(kScalesLine, run.scales.get());
}

}  // namespace qv::engine::live
