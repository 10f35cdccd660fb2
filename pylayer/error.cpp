#include "pylayer/error.hpp"

#include <cstdarg>
#include <exception>
#include <new>

namespace qv {

void raise(PyObject* type, const char* message) {
    PyErr_SetString(type, message);
    throw PythonError{};
}

void raise_format(PyObject* type, const char* format, ...) {
    va_list vargs;
    va_start(vargs, format);
    PyErr_FormatV(type, format, vargs);
    va_end(vargs);
    throw PythonError{};
}

void add_traceback(const char* function, const char* file) noexcept {
    if (PyErr_Occurred() == nullptr) {
        return;
    }
    _PyTraceback_Add(function, file, 0);
}

void set_error_from_current_exception() {
    try {
        throw;
    } catch (const PythonError&) {
        if (PyErr_Occurred() == nullptr) {
            PyErr_SetString(PyExc_SystemError, "error raised without an exception set");
        }
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        if (holds_no_thread_state()) {
            throw;
        }
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

}  // namespace qv
