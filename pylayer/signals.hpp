// Long loops and the signals that must end them.
//
// The interpreter runs a signal's Python handler (SIGINT's raises
// KeyboardInterrupt) only when the main thread asks for it: the eval loop
// asks between bytecodes, native code with check_signals(). A loop of the
// modules that can run long asks at every step, whatever the step calls: a
// callback that is a C function (a wheel made of itertools) runs no bytecode,
// so nothing else would ask. Native work that runs without the interpreter
// lock asks through its Checkpoint (pylayer/lock_release.hpp).
#pragma once

#include "pylayer/error.hpp"

namespace qv {

// Runs the handlers of the signals that came in since the last check and
// unwinds with what a handler raised. Off the main thread the interpreter
// runs no handler, and this does nothing else. Like any call into Python
// code, a handler may change whatever Python code can reach: call it where
// the loop would call such code anyway.
inline void check_signals() {
    if (PyErr_CheckSignals() < 0) {
        throw_error();
    }
}

// check_signals() at every kSteps-th step of a loop whose steps may take
// only nanoseconds (a spin of a wheel that is a C function costs about as
// much as a check): the delay stays that of a few dozen steps.
class SignalPoll {
public:
    static constexpr int kSteps = 32;

    void operator()() {
        if (--countdown_ == 0) {
            countdown_ = kSteps;
            check_signals();
        }
    }

private:
    int countdown_ = 1;  // the first step checks
};

}  // namespace qv
