/*
 * Pulls items one by one from the value's iterator into caller-owned slots, then probes for one
 * more.
 */
#include "pylayer/unpack.hpp"

namespace qv {

void unpack_into(PyObject* value, Ref* out, std::size_t count) {
    Ref iterator = Ref::steal(PyObject_GetIter(value));
    if (!iterator) {
        // Only a type without iteration support gets the reworded message; a TypeError raised
        // inside its own __iter__ passes through unchanged.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(value)->tp_iter == nullptr &&
            !PySequence_Check(value)) {
            PyErr_Clear();
            raise_format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(value)->tp_name);
        }
        throw_error();
    }
    for (std::size_t taken = 0; taken < count; ++taken) {
        out[taken] = Ref::steal(PyIter_Next(iterator.get()));
        if (!out[taken]) {
            // Null means either exhaustion or failure; only the error indicator tells them apart.
            if (PyErr_Occurred() != nullptr) {
                throw_error();
            }
            raise_format(PyExc_ValueError, "not enough values to unpack (expected %zu, got %zu)", count, taken);
        }
    }
    // One extra pull suffices, so even an endless iterator is rejected.
    Ref extra = Ref::steal(PyIter_Next(iterator.get()));
    if (extra) {
        raise_format(PyExc_ValueError, "too many values to unpack (expected %zu)", count);
    }
    if (PyErr_Occurred() != nullptr) {
        throw_error();
    }
}

}  // namespace qv
