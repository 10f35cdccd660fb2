// Owned references to interpreter objects.
//
// A Ref owns exactly one reference (or none). It is move-only, so ownership
// is always visible at the call site: Ref::steal takes over a new reference
// returned by the C API, Ref::borrow takes a new reference to an object that
// somebody else owns, and release() hands the reference back to the API.
//
// Anything that Python code can reach may be freed by the next call into
// Python code (a call, str(), a comparison, a hash, iteration, attribute
// access). The layer's getters therefore return Refs, never borrowed
// pointers; a borrowed pointer from the C API (a dict's or a list's item,
// sys.stdout) is turned into a Ref before anything else runs.
//
// An object the module made itself is its own only until Python code runs:
// that code can reach it all the same (gc.get_referrers hands out every list
// that holds a given object) and empty it, fill it or drop its items. After
// any call that can run Python code, an index into a list is checked against
// the list's length again (get_item does), or the item was taken as a Ref
// before the call; no borrowed item outlives such a call. A count or a size
// that Python code gave is a Python integer, or goes through arithmetic that
// is checked, never through a Py_ssize_t sum that can wrap: Python's
// integers do not.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

#include "pylayer/error.hpp"

namespace qv {

class Ref {
public:
    Ref() noexcept = default;
    // A thread that the interpreter ends unwinds with no thread state of its
    // own (error.hpp): the reference is then left to the interpreter, which
    // is ending, rather than released without the lock. Any other thread
    // state is the main interpreter's, the only one that loads the modules
    // (module_frame.cpp), so it holds the lock of the objects' interpreter.
    // The look costs a call that reads one thread-local value, about 1 ns.
    ~Ref() {
        if (obj_ != nullptr && !holds_no_thread_state()) {
            Py_DECREF(obj_);
        }
    }

    Ref(Ref&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            PyObject* old = std::exchange(obj_, std::exchange(other.obj_, nullptr));
            Py_XDECREF(old);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // Takes over a new reference; null stays null.
    static Ref steal(PyObject* obj) noexcept { return Ref(obj); }
    // Takes over a new reference from a call that returns null with an
    // error set on failure; throws PythonError in that case.
    static Ref checked(PyObject* obj) {
        if (obj == nullptr) {
            throw_error();
        }
        return Ref(obj);
    }
    // Adds a reference to an object owned elsewhere.
    static Ref borrow(PyObject* obj) noexcept {
        Py_XINCREF(obj);
        return Ref(obj);
    }

    PyObject* get() const noexcept { return obj_; }
    PyObject* release() noexcept { return std::exchange(obj_, nullptr); }
    // Releases the reference now, in plain flow with the lock held, which
    // spares the destructor its look at the thread state (for loops that
    // make one object at every step of a few nanoseconds).
    void drop() noexcept { Py_XDECREF(std::exchange(obj_, nullptr)); }
    Ref dup() const noexcept { return borrow(obj_); }
    explicit operator bool() const noexcept { return obj_ != nullptr; }

private:
    explicit Ref(PyObject* obj) noexcept : obj_(obj) {}
    PyObject* obj_ = nullptr;
};

}  // namespace qv
