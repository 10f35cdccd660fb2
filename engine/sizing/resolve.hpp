// Name resolution for the sizing runs, at the pace of the wheel.
//
// Every spin looks up `Percentages` in the module's namespace and then its
// `spin_wheel`, and every run looks up `Quorvex_Simulator`. The answer of a
// lookup can only change when one of the dictionaries it was read from
// changes, so a resolved value is kept together with a generation count
// that the interpreter's dict-watcher callback moves on whenever a watched
// dictionary changes one of these names (or is cleared, cloned or freed).
// A lookup whose generation still holds gives the very value a fresh lookup
// would give; any other case looks up afresh. Nothing is kept beyond the
// object holding the cache, which lives for one operation call.
#pragma once

#include <cstdint>

#include "engine/frame/operations.hpp"
#include "pylayer/signals.hpp"

namespace qv::engine::sizing {

// A module-level name of the engine's namespace (then the builtins).
class GlobalName {
public:
    explicit GlobalName(const Name& name) noexcept : name_(name) {}
    // The value bound now (borrowed: valid until the next call or the end
    // of this object).
    PyObject* get();

private:
    const Name& name_;
    std::uint64_t generation_ = 0;
    Ref value_;
};

// `Percentages.spin_wheel()`, both names looked up at every call. The spins
// of one Wheel check for signals every few dozen spins: the wheel may be a
// C function, which never asks.
class Wheel {
public:
    Ref spin();

private:
    SignalPoll signals_;
    std::uint64_t generation_ = 0;
    Ref holder_;    // Percentages, and
    Ref function_;  // its spin_wheel, while generation_ holds
};

}  // namespace qv::engine::sizing
