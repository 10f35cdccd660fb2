// Native work that lets the interpreter's other threads run meanwhile.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

// Runs `work` with the interpreter lock released and takes the lock back
// before returning `work`'s result or passing on what it threw. `work` must
// not touch any interpreter object, not even a reference count.
//
// The lock is taken back in plain flow, never in a destructor: when the
// interpreter is ending, taking the lock ends the thread by a forced
// unwinding, which a destructor (noexcept) could not pass on.
template <class Work>
auto without_interpreter_lock(Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    std::exception_ptr failure;
    PyThreadState* state = PyEval_SaveThread();
    if constexpr (std::is_void_v<Result>) {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        PyEval_RestoreThread(state);
        if (failure) {
            std::rethrow_exception(failure);
        }
    } else {
        std::optional<Result> result;
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        PyEval_RestoreThread(state);
        if (failure) {
            std::rethrow_exception(failure);
        }
        return std::move(*result);
    }
}

}  // namespace qv
