// get_missing_dozens, get_missing_columns: the groups (1-3) that none of the
// last `n` results falls in, ascending.
#include "engine/model/layout.hpp"
#include "engine/frame/operations.hpp"

namespace qv::engine {

namespace {

// results[-n:]: the last n results, all of them when the list is shorter
// and, since -0 is 0, also when n is 0.
Ref recent_results(PyObject* results, PyObject* n) {
    Ref start = negative(n);
    Ref slice = Ref::checked(PySlice_New(start.get(), nullptr, nullptr));
    return Ref::checked(PyObject_GetItem(results, slice.get()));
}

// lo <= num <= hi, evaluated as the chained comparison does.
bool in_range(PyObject* num, long lo, long hi) {
    Ref low = py_int(lo);
    if (!compare(low.get(), num, Py_LE)) {
        return false;
    }
    Ref high = py_int(hi);
    return compare(num, high.get(), Py_LE);
}

bool exact_small_int(PyObject* num, long& value) {
    if (!PyLong_CheckExact(num)) {
        return false;
    }
    int overflow = 0;
    value = PyLong_AsLongAndOverflow(num, &overflow);
    if (overflow != 0) {
        // Far outside 1-36 either way: no group.
        value = 0;
    }
    return true;
}

// {1, 2, 3} - hit, as an ascending list. `hit_bits` holds the whole-number
// groups seen; `hit_set`, when made, the other values that went into the set.
Ref missing_groups(unsigned hit_bits, PyObject* hit_set) {
    Ref missing = Ref::checked(PyList_New(0));
    for (long g = 1; g <= layout::kGroupsOfAKind; ++g) {
        if ((hit_bits & (1u << g)) != 0) {
            continue;
        }
        Ref group = py_int(g);
        if (hit_set != nullptr && check_status(PySet_Contains(hit_set, group.get())) != 0) {
            continue;
        }
        check_status(PyList_Append(missing.get(), group.get()));
    }
    return missing;
}

}  // namespace

Ref get_missing_dozens(const Params<Op::get_missing_dozens>& p) {
    Ref recent = recent_results(p.results, p.n);
    Ref it = Ref::checked(PyObject_GetIter(recent.get()));
    unsigned dozens_hit = 0;
    while (Ref num = Ref::steal(PyIter_Next(it.get()))) {
        long v = 0;
        if (exact_small_int(num.get(), v)) {
            if (v >= 1 && v <= layout::kHighestNumber) {
                dozens_hit |= 1u << layout::dozen_of(v);
            }
            continue;
        }
        // Dozen by dozen, the first whose range holds the value.
        for (long g = 0; g < layout::kGroupsOfAKind; ++g) {
            const layout::Group& dozen = layout::kDozens[g];
            if (in_range(num.get(), dozen.lowest(), dozen.highest())) {
                dozens_hit |= 1u << (g + 1);
                break;
            }
        }
    }
    if (PyErr_Occurred() != nullptr) {
        throw_error();
    }
    return missing_groups(dozens_hit, nullptr);
}

Ref get_missing_columns(const Params<Op::get_missing_columns>& p) {
    Ref recent = recent_results(p.results, p.n);
    Ref it = Ref::checked(PyObject_GetIter(recent.get()));
    unsigned columns_hit = 0;
    Ref other_hits;  // a set, for values that are not plain whole numbers
    while (Ref num = Ref::steal(PyIter_Next(it.get()))) {
        long v = 0;
        if (exact_small_int(num.get(), v)) {
            if (v >= 1 && v <= layout::kHighestNumber) {
                columns_hit |= 1u << layout::column_of(v);
            }
            continue;
        }
        if (!in_range(num.get(), 1, layout::kHighestNumber)) {
            continue;
        }
        // col = ((num - 1) % 3) + 1, layout::column_of in the value's own
        // arithmetic.
        Ref one = py_int(1);
        Ref columns = py_int(layout::kGroupsOfAKind);
        Ref shifted = subtract(num.get(), one.get());
        Ref rem = Ref::checked(PyNumber_Remainder(shifted.get(), columns.get()));
        Ref col = add(rem.get(), one.get());
        if (!other_hits) {
            other_hits = Ref::checked(PySet_New(nullptr));
        }
        check_status(PySet_Add(other_hits.get(), col.get()));
    }
    if (PyErr_Occurred() != nullptr) {
        throw_error();
    }
    return missing_groups(columns_hit, other_hits.get());
}

}  // namespace qv::engine
