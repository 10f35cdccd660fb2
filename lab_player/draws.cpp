// The native table's generators, draw by draw, and its rounding of money,
// for the tests that hold them to the interpreter's.
#include <string>

#include "engine/native_table/table.hpp"
#include "engine/sizing/native_run.hpp"
#include "lab_player/operations.hpp"
#include "lab_player/python_values.hpp"
#include "pylayer/pyops.hpp"

namespace qv::lab {

namespace {

// This bound keeps one call's answer list within ten million interpreter objects; count_of refuses
// a larger count with ValueError before the first draw.
constexpr long long kMostDraws = 10'000'000LL;

// abs(seed)'s 32-bit words, least significant first, as random.seed takes them.
std::vector<std::uint32_t> seed_words(PyObject* seed) {
    // PyNumber_Index takes any object that stands for a whole number and refuses a float with
    // TypeError, so 2.0 is not quietly read as 2.
    Ref whole = Ref::checked(PyNumber_Index(seed));
    Ref rest = Ref::checked(PyNumber_Absolute(whole.get()));
    Ref mask = py_int(0xffffffffLL);
    Ref shift = py_int(32);
    std::vector<std::uint32_t> words;
    // The test comes after the push, so seed 0 still gives one word, {0}. Seed 2**32 + 5 gives 5,
    // then 1 after the shift, so {5, 1}; -7 gives {7}, the same words as 7.
    do {
        Ref low = Ref::checked(PyNumber_And(rest.get(), mask.get()));
        words.push_back(static_cast<std::uint32_t>(PyLong_AsUnsignedLong(low.get())));
        rest = Ref::checked(PyNumber_Rshift(rest.get(), shift.get()));
    } while (PyObject_IsTrue(rest.get()) == 1);
    return words;
}

}  // namespace

Ref wheel_draws(const Params<Op::wheel_draws>& p) {
    engine::native_table::PythonRandom wheel(seed_words(p.seed));
    const long long count = count_of(p.count, kMostDraws);
    Ref list = Ref::checked(PyList_New(0));
    for (long long i = 0; i < count; ++i) {
        Ref draw = py_int(wheel.below(37));
        check_status(PyList_Append(list.get(), draw.get()));
    }
    return list;
}

Ref miss_draws(const Params<Op::miss_draws>& p) {
    Ref whole = Ref::checked(PyNumber_Index(p.seed));
    const long long count = count_of(p.count, kMostDraws);
    // The table's own decimal text where the seed fits its native range,
    // the interpreter's beyond it.
    std::string text;
    int overflow = 0;
    // The call returns -1 for a true -1, for a failure and for a number out of range. Only a
    // failure leaves an error pending; a number out of range just sets overflow, so both have to
    // be looked at before small is used.
    const long long small = PyLong_AsLongLongAndOverflow(whole.get(), &overflow);
    if (small == -1 && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    if (overflow == 0) {
        engine::native_table::append_decimal(text, small);
    } else {
        Ref repr = Ref::checked(PyObject_Repr(whole.get()));
        Py_ssize_t size = 0;
        const char* digits = PyUnicode_AsUTF8AndSize(repr.get(), &size);
        if (digits == nullptr) {
            throw_error();
        }
        // The digits belong to repr, which dies at the end of this block, so the text has to be
        // copied here.
        text.assign(digits, static_cast<std::size_t>(size));
    }
    engine::native_table::PythonRandom misses(engine::native_table::misses_words(text));
    Ref list = Ref::checked(PyList_New(0));
    for (long long i = 0; i < count; ++i) {
        Ref draw = py_float(misses.random());
        check_status(PyList_Append(list.get(), draw.get()));
    }
    return list;
}

Ref round_money(const Params<Op::round_money>& p) {
    const double x = PyFloat_AsDouble(p.amount);
    // -1.0 is also a legitimate amount; only a pending error tells the failed conversion apart
    // from it.
    if (x == -1.0 && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    return py_float(engine::sizing::round_cents(x));
}

}  // namespace qv::lab
