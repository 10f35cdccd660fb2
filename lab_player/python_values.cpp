/*
 * Turns wide native integers, text and histograms into interpreter objects, and reads the callers'
 * seeds and counts back into native numbers. Failures on either side leave as C++ exceptions with
 * the interpreter's error set, so callers need no checks of their own. All of it needs the
 * interpreter lock.
 */
#include "lab_player/python_values.hpp"

#include "pylayer/pyops.hpp"

namespace qv::lab {

Ref int_of(__int128 value) {
    if (value >= INT64_MIN && value <= INT64_MAX) {
        return Ref::checked(PyLong_FromLongLong(static_cast<long long>(value)));
    }
    const bool negative = value < 0;
    // The negation is done unsigned, because the lowest __int128 has no positive counterpart. For
    // -(2**64 + 5) the magnitude splits into high 1 and low 5, is rebuilt as (1 << 64) + 5 and
    // then negated.
    const unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    Ref high = Ref::checked(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(magnitude >> 64)));
    Ref shift = py_int(64);
    Ref shifted = Ref::checked(PyNumber_Lshift(high.get(), shift.get()));
    Ref low = Ref::checked(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(magnitude)));
    Ref sum = add(shifted.get(), low.get());
    // The qualified name is needed because the local bool hides the function.
    return negative ? qv::negative(sum.get()) : std::move(sum);
}

Ref text_of(const std::string& text) {
    return Ref::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

Ref counts_of(const std::map<std::int64_t, std::int64_t>& histogram) {
    Ref dict = Ref::checked(PyDict_New());
    // The map is sorted, so the dict's keys are inserted in ascending numeric order, -5 before 10,
    // although they are text.
    for (const auto& [key, count] : histogram) {
        Ref text = text_of(std::to_string(key));
        Ref value = Ref::checked(PyLong_FromLongLong(count));
        check_status(PyDict_SetItem(dict.get(), text.get(), value.get()));
    }
    return dict;
}

// The dict takes its own reference, and the one passed in is dropped on return, even when the
// insertion throws.
void put(PyObject* dict, const char* key, Ref value) { check_status(PyDict_SetItemString(dict, key, value.get())); }

__int128 seed_of(PyObject* value) {
    Ref whole = Ref::checked(PyNumber_Index(value));
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(whole.get(), &overflow);
    // -1 is a valid seed, so it counts as a failure only with an error pending.
    if (v == -1 && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    if (overflow != 0) {
        raise_format(PyExc_OverflowError, "play_chunk: first_seed must be a signed 64-bit number, not %R", value);
    }
    return v;
}

long long count_of(PyObject* value, long long most) {
    Ref whole = Ref::checked(PyNumber_Index(value));
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(whole.get(), &overflow);
    if (v == -1 && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    // Both ends are allowed. Overflow has to be tested too, as an out-of-range number comes back
    // as -1 with no error set.
    if (overflow != 0 || v < 0 || v > most) {
        raise_format(PyExc_ValueError, "count must be from 0 to %lld, not %R", most, value);
    }
    return v;
}

}  // namespace qv::lab
