// get_section, get_dozen, get_column: the group label of a spin result, or
// the whole number 0 when the result is in none of the three groups.
#include <cmath>

#include "engine/model/layout.hpp"
#include "engine/frame/operations.hpp"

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
};

const Classifier kSections = {{&layout::section_a, &layout::section_b, &layout::section_c},
                              {layout::kSectionA, layout::kSectionB, layout::kSectionC},
                              {13, 12, 12}};
const Classifier kDozens = {{&layout::first_dozen, &layout::second_dozen, &layout::third_dozen},
                            {layout::kFirstDozen, layout::kSecondDozen, layout::kThirdDozen},
                            {12, 12, 12}};
const Classifier kColumns = {{&layout::first_column, &layout::second_column, &layout::third_column},
                             {layout::kFirstColumn, layout::kSecondColumn, layout::kThirdColumn},
                             {12, 12, 12}};

int find_in_groups(const Classifier& c, long value) {
    for (int g = 0; g < 3; ++g) {
        for (int k = 0; k < c.sizes[g]; ++k) {
            if (c.numbers[g][k] == value) {
                return g;
            }
        }
    }
    return -1;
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

Ref get_section(const Params<Op::get_section>& p) { return label_or_zero(kSections, p.result); }
Ref get_dozen(const Params<Op::get_dozen>& p) { return label_or_zero(kDozens, p.result); }
Ref get_column(const Params<Op::get_column>& p) { return label_or_zero(kColumns, p.result); }

}  // namespace qv::engine
