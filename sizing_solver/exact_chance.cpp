// _quorvex_sizing: the exact chance that a simulated run reaches its goal.
//
// The run of the sizing model, counted in base units, is a finite absorbing
// Markov chain. With the amounts rounded at entry as the simulator rounds
// them, the balance is always initial_balance + k * base_unit for a whole
// number k, so a state is (k, position in the Fibonacci list). Then
//
//   the run goes on at (k, j)  iff  k < G  and  F(j) - k <= L,
//
// where F(j) is the stake at position j (1, 1, 2, 3, 5, ...), G = ceil(goal
// / base_unit) and L = floor(max_loss / base_unit): the two levels of the
// simulator (balance < target, balance - stake >= floor) in whole units.
//
// From (k, 0), j losses in a row take the balance to k - (F(j+1) - 1); a win
// at the next stake then lands on (k + d(j), 0) with d(j) = 2F(j) - F(j+1) + 1,
// which is at least 1. Every excursion from position 0 thus comes back to
// position 0 strictly higher, so with V(k) the chance from (k, 0):
//
//   V(k) = 1                                        for k >= G
//   V(k) = sum over the stakes j that can be made of q^j p V(k + d(j))
//
// (p = 12/37 for a win, q = 25/37), and V can be filled in from k = G - 1
// down to 0 without solving a system: G values, each a sum over at most a
// few dozen stakes.
//
// That is the chain of the amounts at their decimal value (a float at the
// shortest text that reads back as it, so 0.1 is one tenth): model_chance.
// The engine's runs, though, hold the balance in binary floating point and
// never round it, and where the balance comes out exactly on a level, the
// rounding of a float sum decides the side: 0.3 * 3 falls short of 0.9. So
// exact_chance, the chance that the engine's estimate approximates, follows
// the runs' own arithmetic: for ints and floats its states are (balance as
// the run holds it, position), each step computed with the very double
// operations of the run. A balance at position 0 still only comes back
// higher (by about d(j) units), so the same downward fill works over the
// balances reachable from the start, found by a depth-first walk. For other
// number types (Decimal, Fraction, very large ints) the runs use exact
// arithmetic and exact_chance is the chain in whole units.
//
// Both walks run without the interpreter lock, on native copies of the
// amounts: the lock is taken back only for the signal checks between their
// steps and to raise what they found.
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/model/layout.hpp"
#include "engine/sizing/native_run.hpp"
#include "engine/sizing/run_entry.hpp"
#include "pylayer/lock_release.hpp"
#include "pylayer/pyops.hpp"
#include "sizing_solver/looked_up_names.hpp"
#include "sizing_solver/operations.hpp"

namespace qv::sizing {

namespace {

namespace layout = engine::layout;
using engine::sizing::EntryAmounts;

// The model stakes on the first dozen: it wins with 12 of the 37 pockets.
constexpr double kWin = static_cast<double>(layout::kGroupSize) / static_cast<double>(layout::kPockets);
constexpr double kLoss =
    static_cast<double>(layout::kPockets - layout::kGroupSize) / static_cast<double>(layout::kPockets);

// Stakes beyond 2**61 units weigh less than q**88 * p ~ 1e-16: a larger
// loss level gives the same double.
constexpr long long kMaxLossUnits = 1LL << 61;

// A long solve (millions of states) runs for seconds, without the lock: its
// Checkpoint runs the signal handlers between its steps, so that Ctrl-C ends
// it at once with the KeyboardInterrupt they raise.
double solve(long long goal_units, long long loss_units, Checkpoint& checkpoint) {
    if (goal_units <= 0) {
        return 1.0;
    }
    // Each value is written before it is read (a landing lies above k): not
    // zeroed first, since zeroing millions of them would keep a Ctrl-C
    // waiting for as long as the walk's first checkpoint.
    const auto value = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(goal_units));
    for (long long k = goal_units - 1; k >= 0; --k) {
        checkpoint();
        double sum = 0;
        double weight = kWin;  // q^j p
        long long stake = 1, next = 1;  // F(j), F(j+1)
        long long lost = 0;             // F(0) + ... + F(j-1)
        while (stake - (k - lost) <= loss_units) {
            const long long landing = k - lost + 2 * stake;
            sum += weight * (landing >= goal_units ? 1.0 : value[static_cast<std::size_t>(landing)]);
            lost += stake;
            weight *= kLoss;
            const long long after = stake + next;
            stake = next;
            next = after;
        }
        value[static_cast<std::size_t>(k)] = sum;
    }
    return value[0];
}

// fractions.Fraction as it stands now, through the import system.
Ref fraction_type() {
    Ref module = import_module(kFractions);
    return get_attr(module.get(), kFraction);
}

// The decimal value of an amount, as a fraction.
Ref exact_value(PyObject* fraction, PyObject* amount) {
    if (PyFloat_Check(amount)) {
        Ref text = Ref::checked(PyObject_Repr(amount));
        return call(fraction, {text.get()});
    }
    return call(fraction, {amount});
}

long long whole(PyObject* value, long long lowest, long long highest) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (v == -1 && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    if (overflow > 0 || v > highest) {
        return highest;
    }
    if (overflow < 0 || v < lowest) {
        return lowest;
    }
    return v;
}

struct Levels {
    long long goal_units;
    long long loss_units;
};

// G and L for the amounts rounded at entry; the base unit is checked.
Levels levels_of(PyObject* base_unit, const EntryAmounts& entered) {
    // The balance: only its type and finiteness matter here.
    for (PyObject* amount : {entered.initial_balance.get(), entered.max_loss.get(), entered.goal.get()}) {
        if (PyFloat_Check(amount) && !std::isfinite(PyFloat_AS_DOUBLE(amount))) {
            raise_format(PyExc_ValueError, "the amounts must be finite numbers, not %R", amount);
        }
    }
    Ref fraction = fraction_type();
    Ref unit = exact_value(fraction.get(), base_unit);
    Ref goal_value = exact_value(fraction.get(), entered.goal.get());
    Ref loss_value = exact_value(fraction.get(), entered.max_loss.get());
    // ceil(goal / unit) = -((-goal) // unit); floor(loss / unit) = loss // unit
    Ref negated = negative(goal_value.get());
    Ref below = Ref::checked(PyNumber_FloorDivide(negated.get(), unit.get()));
    Ref goal_units = negative(below.get());
    Ref loss_units = Ref::checked(PyNumber_FloorDivide(loss_value.get(), unit.get()));
    Levels levels{};
    levels.goal_units = whole(goal_units.get(), -1, kMostGoalUnits + 1);
    levels.loss_units = whole(loss_units.get(), -1, kMaxLossUnits);
    if (levels.goal_units > kMostGoalUnits) {
        raise_format(PyExc_ValueError, "the goal is more than %lld base units of %R: too many states to solve",
                     kMostGoalUnits, base_unit);
    }
    return levels;
}

// ---------------------------------------------------------------- float runs

// The engine's levels and decisions (engine/sizing/native_run.hpp), so that
// the walk below makes exactly the engine's decisions.
using engine::sizing::Decision;
using engine::sizing::NativeLevels;
constexpr std::size_t kMaxStates = 5'000'000;

// Why the walk over float balances can't give the chance; it finds that
// without the lock and raises it once the lock is back.
struct WalkRefused {
    enum class Reason { out_of_range, stuck, too_many_balances } reason;
    double balance = 0;  // for `stuck`: the balance that a stake doesn't move

    [[noreturn]] void raise_error(double base_unit) const {
        switch (reason) {
            case Reason::out_of_range:
                raise(PyExc_ValueError, "the run leaves the range of amounts that the chance can be followed in");
            case Reason::stuck:
                // A stake too small to move the balance: the run never ends.
                raise_format(PyExc_ValueError, "a base unit of %R doesn't move a balance of %R",
                             Ref(py_float(base_unit)).get(), Ref(py_float(balance)).get());
            case Reason::too_many_balances:
                break;
        }
        // The run's binary-float amounts round each landing a little
        // differently, so its balances do not repeat on a grid of base
        // units: their count, not the goal's units, is what runs out.
        raise_format(PyExc_ValueError,
                     "more than %zu balances to follow (the limit of the exact walk): the run's float amounts "
                     "land off a grid of base units of %R, so balances seldom repeat",
                     kMaxStates, Ref(py_float(base_unit)).get());
    }
};

// The losses in a row from `balance` at position 0, with the run's own
// double operations. For each stake that can be made, on_win(q^j p, landing)
// gets the balance that a win there lands on; the result is the weight q^j
// of the stop and whether the run stopped at or above the target.
template <class OnWin>
std::pair<double, bool> losses_in_a_row(const NativeLevels& r, double balance, OnWin&& on_win) {
    double weight = 1.0;
    for (int j = 0;; ++j) {
        double bet = 0;
        const Decision decision = engine::sizing::decide(r, balance, j, &bet);
        if (decision == Decision::leave_range) {
            throw WalkRefused{WalkRefused::Reason::out_of_range};
        }
        if (decision == Decision::stop) {
            return {weight, r.reached(balance)};
        }
        const double after_loss = balance - bet;
        on_win(weight * kWin, engine::sizing::after_win(after_loss, bet));
        balance = after_loss;
        weight *= kLoss;
    }
}

double solve_float(const NativeLevels& r, double start, Checkpoint& checkpoint) {
    std::unordered_map<double, double> value;
    std::vector<double> pending{start};
    while (!pending.empty()) {
        checkpoint();
        const double balance = pending.back();
        if (value.count(balance) != 0) {
            pending.pop_back();
            continue;
        }
        bool ready = true;
        losses_in_a_row(r, balance, [&](double, double landing) {
            if (!(landing > balance)) {
                throw WalkRefused{WalkRefused::Reason::stuck, balance};
            }
            if (value.count(landing) == 0) {
                ready = false;
                pending.push_back(landing);
            }
        });
        if (!ready) {
            continue;
        }
        double sum = 0;
        const auto [stop_weight, reached] =
            losses_in_a_row(r, balance, [&](double weight, double landing) { sum += weight * value.at(landing); });
        if (reached) {
            sum += stop_weight;
        }
        value.emplace(balance, sum);
        pending.pop_back();
        if (value.size() > kMaxStates) {
            throw WalkRefused{WalkRefused::Reason::too_many_balances};
        }
    }
    return value.at(start);
}

// The chance for the four amounts: with the runs' own arithmetic when
// `as_run` and the amounts allow it, else the chain in whole units.
double chance(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss, bool as_run) {
    const EntryAmounts entered = engine::sizing::round_at_entry(initial_balance, goal, max_loss);
    engine::sizing::check_base_unit(base_unit);
    engine::sizing::NativeAmounts held;
    bool int_base = false, int_balance = false;
    if (as_run && engine::sizing::native_amounts(base_unit, entered, &held, &int_base, &int_balance)) {
        const NativeLevels levels(held);
        try {
            return without_interpreter_lock(
                [&](Checkpoint& checkpoint) { return solve_float(levels, held.initial_balance, checkpoint); });
        } catch (const WalkRefused& refused) {
            refused.raise_error(levels.base_unit);
        }
    }
    const Levels levels = levels_of(base_unit, entered);
    return without_interpreter_lock(
        [&](Checkpoint& checkpoint) { return solve(levels.goal_units, levels.loss_units, checkpoint); });
}

}  // namespace

Ref exact_chance(const Params<Op::exact_chance>& p) {
    return py_float(chance(p.base_unit, p.initial_balance, p.goal, p.max_loss, true));
}

Ref model_chance(const Params<Op::model_chance>& p) {
    return py_float(chance(p.base_unit, p.initial_balance, p.goal, p.max_loss, false));
}

}  // namespace qv::sizing
