// Native work that lets the interpreter's other threads run meanwhile.
#pragma once

#include <chrono>
#include <type_traits>
#include <utility>

#include "pylayer/signals.hpp"

namespace qv {

// Handed to work that runs without the interpreter lock, which calls it at
// every step of its loops. At most every kInterval of the work's time it
// takes the lock back, runs the signal handlers and lets the lock go again:
// a Ctrl-C ends the work within about that interval, with the handler's
// KeyboardInterrupt unwinding out of the work as PythonError, the lock held.
class Checkpoint {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{10};
    // Calls between two looks at the clock: a step is at least a few
    // arithmetic operations, and the clock costs some tens of them.
    static constexpr int kStepsPerClockRead = 256;

    Checkpoint() = default;
    Checkpoint(const Checkpoint&) = delete;
    Checkpoint& operator=(const Checkpoint&) = delete;

    void operator()() {
        if (--countdown_ == 0) {
            countdown_ = kStepsPerClockRead;
            if (Clock::now() >= next_) {
                check_signals_between();
            }
        }
    }

    // For without_interpreter_lock: the lock let go, and taken back in plain
    // flow, never in a destructor. While the interpreter is ending, taking
    // the lock ends the thread by a forced unwinding (pylayer/error.hpp),
    // which a destructor (noexcept) could not pass on; the lock counts as
    // taken back from the moment the taking begins.
    void let_go() {
        state_ = PyEval_SaveThread();
        next_ = Clock::now() + kInterval;
    }
    void take_back() {
        if (state_ != nullptr) {
            PyEval_RestoreThread(std::exchange(state_, nullptr));
        }
    }

private:
    void check_signals_between() {
        take_back();
        check_signals();  // unwinds with the lock held
        let_go();
    }

    PyThreadState* state_ = nullptr;  // set while the lock is let go
    int countdown_ = kStepsPerClockRead;
    Clock::time_point next_{};
};

// Runs `work` with the interpreter lock released and takes the lock back
// before returning `work`'s result or passing on what it threw. `work` must
// not touch any interpreter object, not even a reference count; it takes
// either nothing or the Checkpoint& that its loops call at every step.
template <class Work>
auto without_interpreter_lock(Work&& work) {
    Checkpoint checkpoint;
    checkpoint.let_go();
    try {
        if constexpr (std::is_invocable_v<Work&, Checkpoint&>) {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&, Checkpoint&>>) {
                work(checkpoint);
                checkpoint.take_back();
            } else {
                auto result = work(checkpoint);
                checkpoint.take_back();
                return result;
            }
        } else if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            checkpoint.take_back();
        } else {
            auto result = work();
            checkpoint.take_back();
            return result;
        }
    } catch (...) {
        // The lock is taken back unless it is held already (a signal
        // handler's error) or the taking itself ended the thread, which
        // left no lock to take back (pylayer/error.hpp).
        checkpoint.take_back();
        throw;
    }
}

}  // namespace qv
