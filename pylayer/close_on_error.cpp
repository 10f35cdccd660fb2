#include "pylayer/close_on_error.hpp"

namespace qv {

namespace {

// exc.__context__, borrowed: the chain it belongs to keeps it alive.
PyObject* context_of(PyObject* exc) {
    PyObject* context = PyException_GetContext(exc);
    Py_XDECREF(context);
    return context;
}

// Whether `error` is one of `from`, its context, its context's context...
// up to and including `last`.
bool in_chain(PyObject* from, PyObject* last, PyObject* error) {
    for (PyObject* o = from; o != nullptr; o = context_of(o)) {
        if (o == error) {
            return true;
        }
        if (o == last) {
            break;
        }
    }
    return false;
}

}  // namespace

void chain_context(PyObject* first, Ref later) {
    if (!later || later.get() == first) {
        return;
    }
    Ref earlier = Ref::steal(PyException_GetContext(first));
    // The end of the later error's own chain. A link back to `first`, or to
    // an error met before on the way, would close a cycle: the chain ends
    // there instead.
    PyObject* end = later.get();
    for (PyObject* next = context_of(end); next != nullptr; next = context_of(end)) {
        if (next == first || in_chain(later.get(), end, next)) {
            PyException_SetContext(end, nullptr);
            break;
        }
        end = next;
    }
    if (earlier && !in_chain(later.get(), end, earlier.get())) {
        // The earlier chain goes on after it, likewise without a cycle.
        for (PyObject* o = earlier.get(), *next = context_of(o); next != nullptr; o = next, next = context_of(o)) {
            if (next == first || in_chain(later.get(), end, next)) {
                PyException_SetContext(o, nullptr);
                break;
            }
            if (in_chain(earlier.get(), o, next)) {
                break;  // a cycle of its own, which reaches neither error
            }
        }
        PyException_SetContext(end, earlier.release());
    }
    PyException_SetContext(first, later.release());
}

void close_keeping_error(PyObject* file) {
    Ref first = Ref::steal(PyErr_GetRaisedException());
    try {
        call_method(file, layer_names::kClose, {});
    } catch (...) {
        if (holds_no_thread_state()) {
            throw;
        }
        set_error_from_current_exception();
        Ref later = Ref::steal(PyErr_GetRaisedException());
        if (!first) {
            first = std::move(later);
        } else {
            chain_context(first.get(), std::move(later));
        }
    }
    PyErr_SetRaisedException(first.release());
}

}  // namespace qv
