// get_section, get_dozen, get_column: the group label of a spin result, or
// the whole number 0 when the result is in none of the three groups.
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/model/layout.hpp"
#include "engine/frame/operations.hpp"

namespace qv::engine {

namespace {

struct Classifier {
    const Name* labels[layout::kGroupsOfAKind];
    const int* numbers[layout::kGroupsOfAKind];
    long sizes[layout::kGroupsOfAKind];
    // The group of each pocket (the first group that lists it), or -1.
    std::array<signed char, layout::kPockets> group_of;
};

// The three groups of a table in layout.hpp (its dozens, columns or sections).
template <class G>
constexpr Classifier classifier(const G (&g)[layout::kGroupsOfAKind]) {
    Classifier c{{g[0].label, g[1].label, g[2].label},
                 {g[0].numbers, g[1].numbers, g[2].numbers},
                 {g[0].size, g[1].size, g[2].size},
                 {}};
    for (auto& group : c.group_of) {
        group = -1;
    }
    // Last group first, so that a pocket listed twice keeps its first group.
    for (long k = layout::kGroupsOfAKind - 1; k >= 0; --k) {
        for (long i = 0; i < g[k].size; ++i) {
            c.group_of[static_cast<std::size_t>(g[k].numbers[i])] = static_cast<signed char>(k);
        }
    }
    return c;
}

constexpr Classifier kSections = classifier(layout::kSections);
constexpr Classifier kDozens = classifier(layout::kDozens);
constexpr Classifier kColumns = classifier(layout::kColumns);

int find_in_groups(const Classifier& c, long value) {
    if (value < 0 || value > layout::kHighestNumber) {
        return -1;
    }
    return c.group_of[static_cast<std::size_t>(value)];
}

// The group of `result` by equality with each listed number, group by group
// in table order, as the interpreter's `==` decides it.
int classify(const Classifier& c, PyObject* result) {
    if (PyLong_CheckExact(result)) {
        int overflow = 0;
        const long v = PyLong_AsLongAndOverflow(result, &overflow);
        if (overflow != 0) {
            return -1;
        }
        if (v == -1 && PyErr_Occurred() != nullptr) {
            throw_error();
        }
        return find_in_groups(c, v);
    }
    if (PyFloat_CheckExact(result)) {
        const double d = PyFloat_AS_DOUBLE(result);
        if (!(d >= 0.0 && d <= static_cast<double>(layout::kHighestNumber)) || std::floor(d) != d) {
            return -1;
        }
        return find_in_groups(c, static_cast<long>(d));
    }
    for (int g = 0; g < layout::kGroupsOfAKind; ++g) {
        for (int k = 0; k < c.sizes[g]; ++k) {
            Ref number = py_int(c.numbers[g][k]);
            if (equals(result, number.get())) {
                return g;
            }
        }
    }
    return -1;
}

Ref label_or_zero(const Classifier& c, PyObject* result) {
    const int g = classify(c, result);
    if (g < 0) {
        return py_int(0);
    }
    return Ref::borrow(c.labels[g]->get());
}

}  // namespace

Ref get_section(const Params<Op::get_section>& p) { return label_or_zero(kSections, p.result); }
Ref get_dozen(const Params<Op::get_dozen>& p) { return label_or_zero(kDozens, p.result); }
Ref get_column(const Params<Op::get_column>& p) { return label_or_zero(kColumns, p.result); }

}  // namespace qv::engine
