// Raising and propagating interpreter errors through C++ code.
//
// When a C API call fails it leaves an exception set in the interpreter. The
// C++ side then throws PythonError, which carries nothing: the interpreter's
// error indicator stays the one source of truth. The exception only unwinds
// to the operation's entry point, which catches it, adds the traceback entry
// and returns null to the interpreter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace qv {

struct PythonError {};

// Whether this thread holds no interpreter thread state. Every catch-all
// asks first, and passes on what it caught when so:
//
//     } catch (...) {
//         if (holds_no_thread_state()) {
//             throw;
//         }
//         ...
//
// The modules' code runs holding the interpreter lock, so an exception of
// theirs always meets a thread state. What unwinds without one is the
// thread library ending the thread: the interpreter ends a thread so when
// the thread waits for the lock while the interpreter is ending (under glibc
// pthread_exit, whose forced unwinding, abi::__forced_unwind, must reach the
// thread's start). On that way nothing of the interpreter's may be touched:
// no error set, no reference released (Ref gives its reference up then).
// Windows ends such threads without unwinding, and nothing runs at all.
inline bool holds_no_thread_state() noexcept { return _PyThreadState_UncheckedGet() == nullptr; }

// The interpreter's error indicator is set; unwind to the entry point.
[[noreturn]] inline void throw_error() { throw PythonError{}; }

// Sets `type` with a fixed message and unwinds.
[[noreturn]] void raise(PyObject* type, const char* message);

// Sets `type` with a PyUnicode_FromFormat message and unwinds.
[[noreturn]] void raise_format(PyObject* type, const char* format, ...);

// For C API calls that return -1 (or any negative value) on failure.
inline int check_status(int status) {
    if (status < 0) {
        throw_error();
    }
    return status;
}

// For C API calls that return a borrowed pointer or null on failure.
inline PyObject* check_borrowed(PyObject* obj) {
    if (obj == nullptr) {
        throw_error();
    }
    return obj;
}

// Adds a traceback entry named `function` to the error that is set.
void add_traceback(const char* function, const char* file) noexcept;

// Turns whatever C++ threw into the interpreter's error indicator; used by
// every entry point's catch-all so that nothing but PythonError escapes as a
// set error, and nothing escapes into the interpreter as a C++ exception.
// On a thread that holds no thread state it passes on what it caught.
void set_error_from_current_exception();

}  // namespace qv
