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

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace qv {

struct PythonError {};

// The unwinding that the thread library forces when it ends a thread
// (pthread_exit, pthread_cancel): the interpreter ends a thread so when the
// thread waits for the interpreter lock while the interpreter is ending.
// Every catch-all lets it pass first, untouched (`catch (const
// ForcedUnwind&) { throw; }`): it must reach the thread's start, and on its
// way the thread holds no interpreter state, so nothing of the interpreter's
// may be touched (a Ref then gives up its reference without releasing it).
// Where the thread library ends threads otherwise (Windows ends them without
// unwinding) nothing throws this type.
#if defined(__GLIBCXX__)
using ForcedUnwind = abi::__forced_unwind;
#else
struct ForcedUnwind {};
#endif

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
// A ForcedUnwind, which every catch-all passes on before, goes on from here
// too.
void set_error_from_current_exception();

}  // namespace qv
