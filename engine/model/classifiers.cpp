// get_section, get_dozen, get_column: the group label of a spin result, or
// the whole number 0 when the result is in none of the three groups.
#include <array>
#include <cmath>
#include <cstddef>

#include "layout.hpp"
#include "operations.hpp"

namespace qv::engine {

namespace layout {
const Name first_dozen("First Dozen"), second_dozen("Second Dozen"), third_dozen("Third Dozen");
const Name first_column("First Column"), second_column("Second Column"), third_column("Third Column");
const Name section_a("Section A"), section_b("Section B"), section_c("Section C");
}  // namespace layout

namespace {

struct Classifier {
    const Name* labels[3];
    const int* numbers[3];
    int sizes[3];
    // The group of each pocket 0-36 (the first group that lists it), or -1.
    std::array<signed char, 37> group_of;
};

template <std::size_t A, std::size_t B, std::size_t C>
constexpr std::array<signed char, 37> groups_of_pockets(const int (&a)[A], const int (&b)[B], const int (&c)[C]) {
    std::array<signed char, 37> of{};
    for (auto& g : of) {
        g = -1;
    }
    // Last group first, so that a pocket listed twice keeps its first group.
    for (int n : c) {
        of[static_cast<std::size_t>(n)] = 2;
    }
    for (int n : b) {
        of[static_cast<std::size_t>(n)] = 1;
    }
    for (int n : a) {
        of[static_cast<std::size_t>(n)] = 0;
    }
    return of;
}

const Classifier kSections = {{&layout::section_a, &layout::section_b, &layout::section_c},
                              {layout::kSectionA, layout::kSectionB, layout::kSectionC},
                              {13, 12, 12},
                              groups_of_pockets(layout::kSectionA, layout::kSectionB, layout::kSectionC)};
const Classifier kDozens = {{&layout::first_dozen, &layout::second_dozen, &layout::third_dozen},
                            {layout::kFirstDozen, layout::kSecondDozen, layout::kThirdDozen},
                            {12, 12, 12},
                            groups_of_pockets(layout::kFirstDozen, layout::kSecondDozen, layout::kThirdDozen)};
const Classifier kColumns = {{&layout::first_column, &layout::second_column, &layout::third_column},
                             {layout::kFirstColumn, layout::kSecondColumn, layout::kThirdColumn},
                             {12, 12, 12},
                             groups_of_pockets(layout::kFirstColumn, layout::kSecondColumn, layout::kThirdColumn)};

int find_in_groups(const Classifier& c, long value) {
    if (value < 0 || value > 36) {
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
        if (!(d >= 0.0 && d <= 36.0) || std::floor(d) != d) {
            return -1;
        }
        return find_in_groups(c, static_cast<long>(d));
    }
    for (int g = 0; g < 3; ++g) {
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

Ref get_section(PyObject* result) { return label_or_zero(kSections, result); }
Ref get_dozen(PyObject* result) { return label_or_zero(kDozens, result); }
Ref get_column(PyObject* result) { return label_or_zero(kColumns, result); }

}  // namespace qv::engine
