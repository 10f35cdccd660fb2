#include "engine/scan/pass_loop.hpp"

#include <algorithm>

#include "pylayer/signals.hpp"

namespace qv::engine::scan {

namespace {

const Name hits_line("hits:");

// Rulvanta's operation `op`, looked up now, called with `args`.
template <std::size_t N>
Ref host(const Name& op, Args<N> args) {
    Ref fn = engine::host(op);
    return call(fn.get(), args);
}

// The one casino whose table shows the history in a way that needs its own
// reading: only this exact text selects it; any other value, text or not,
// is another casino. A plain text test, so no user-defined equality runs.
bool is_stake_us(PyObject* casino) {
    return PyUnicode_Check(casino) && PyUnicode_CompareWithASCIIString(casino, "Stake_us") == 0;
}

Py_ssize_t window_length(PyObject* scan_times) {
    Ref whole = Ref::checked(PyNumber_Index(scan_times));
    const Py_ssize_t n = PyLong_AsSsize_t(whole.get());
    if (n == -1 && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    // A window of no results would find every group absent at once (or, the
    // zero-run rule never ending, never check): refuse it before touching the
    // table.
    if (n < 1) {
        raise_format(PyExc_ValueError, "scan_times must be at least 1, not %zd", n);
    }
    return n;
}

class Watch {
public:
    template <class P>
    Watch(const P& p, const Group* groups, std::size_t group_count)
        : casino_(p.casino),
          table_(p.table),
          currency_(p.currency),
          balance_(p.balance),
          initial_balance_(p.initial_balance),
          version_(p.version),
          scan_times_(window_length(p.scan_times)),
          just_start_(Ref::borrow(p.just_start)),
          numbers_(Ref::borrow(p.numbers)),
          stake_us_(is_stake_us(p.casino)),
          groups_(groups),
          hits_(group_count, 0) {}

    Trigger run() {
        host(kSaveLastResults, {casino_, table_});
        for (;;) {
            check_signals();  // Rulvanta's operations may be C functions, which never ask
            if (pass()) {
                return Trigger{absent(), std::move(numbers_)};
            }
            host(kBetTimeClosed, {casino_, table_});
            second_start_ = false;
        }
    }

private:
    // One spin of the table; true when its check triggered.
    bool pass() {
        host(kCanIBet, {casino_, table_});
        Ref difference = host(kIsThereADifference, {casino_, table_});
        if (stake_us_ && truthy(difference.get())) {
            host(kSaveLastResults, {casino_, table_});
        }

        const bool starting = equals(just_start_.get(), Py_True);
        if (starting && !stake_us_) {
            initial_reading();
        } else if (starting) {
            // The first reading at "Stake_us" keeps its result even in the
            // call's first pass.
            Ref result = newest();
            append(result.get());
            follow_window();
            just_start_ = Ref::borrow(Py_False);
        } else if (stake_us_) {
            if (!truthy(difference.get())) {
                // Nothing new on the display, so nothing was read or counted.
                // A check now would only see the counters of earlier passes
                // (all 0 at the start of a call and after a check that did
                // not trigger) and report every group absent, staking on all
                // of them. So no check is made: nothing is printed and the
                // counters keep what they counted; the pass ends with
                // kBetTimeClosed (no black-and-undo gesture is ever made at
                // this casino).
                return false;
            }
            read_and_follow();
        } else {
            read_and_follow();
        }
        return check();
    }

    // The table's recent history read at once, newest first, and turned
    // oldest first. The whole list is reversed, so entries the caller had
    // before the call end up last, in reverse order: the list the caller
    // passed keeps what was appended, and the scan goes on with the copy.
    void initial_reading() {
        for (Py_ssize_t i = 1; i <= scan_times_; ++i) {
            Ref position = Ref::checked(PyLong_FromSsize_t(i));
            Ref result = host(kResultCheck, {casino_, table_, position.get()});
            append(result.get());
            count(result.get());
        }
        just_start_ = Ref::borrow(Py_False);
        Ref minus_one = Ref::checked(PyLong_FromLong(-1));
        Ref reverse = Ref::checked(PySlice_New(nullptr, nullptr, minus_one.get()));
        numbers_ = Ref::checked(PyObject_GetItem(numbers_.get(), reverse.get()));
    }

    // In the call's first pass the newest result is read but not appended:
    // the caller has already appended the spin it staked on.
    void read_and_follow() {
        Ref result = newest();
        if (!second_start_) {
            append(result.get());
        }
        follow_window();
    }

    Ref newest() {
        Ref one = Ref::checked(PyLong_FromLong(1));
        return host(kResultCheck, {casino_, table_, one.get()});
    }

    void follow_window() {
        // A run of zeros the size of the window says nothing about the
        // groups: widen the window until it holds another result or runs past
        // the history. The wider window stays for the rest of the call.
        while (window_is_zero_run()) {
            scan_times_ += scan_times_;
        }
        Ref window = tail();
        Ref items = Ref::checked(PySequence_Fast(window.get(), "the result history must be a sequence"));
        // `for nb in window`: the classifiers may be anyone's code, and the
        // window a list that it changes, so its length is read at each step.
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
            Ref nb = Ref::borrow(PySequence_Fast_GET_ITEM(items.get(), i));
            count(nb.get());
        }
    }

    // numbers[-scan_times:] == [0] * scan_times, compared as the list
    // comparison does it: entry by entry from the oldest, identity first.
    bool window_is_zero_run() {
        if (length() < scan_times_) {
            return false;
        }
        Ref window = tail();
        Ref items = Ref::checked(PySequence_Fast(window.get(), "the result history must be a sequence"));
        if (PySequence_Fast_GET_SIZE(items.get()) != scan_times_) {
            return false;
        }
        // An entry's __eq__ may change the window: the lengths are read at
        // each step and compared last, as the list comparison does.
        Ref zero = Ref::checked(PyLong_FromLong(0));
        for (Py_ssize_t i = 0; i < scan_times_ && i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
            Ref item = Ref::borrow(PySequence_Fast_GET_ITEM(items.get(), i));
            if (item.get() == zero.get()) {
                continue;
            }
            if (!equals(item.get(), zero.get())) {
                return false;
            }
        }
        return PySequence_Fast_GET_SIZE(items.get()) == scan_times_;
    }

    // Adds 1 to the counter of every group whose label the classifier gives,
    // asking the classifier afresh for each group (it may be rebound).
    void count(PyObject* value) {
        if (PyLong_CheckExact(value) && count_by_own_classifiers(value)) {
            return;
        }
        for (std::size_t k = 0; k < hits_.size(); ++k) {
            Ref label = call_op(groups_[k].classifier, {value});
            if (equals(label.get(), groups_[k].label->get())) {
                ++hits_[k];
            }
        }
    }

    // While the classifiers' names hold the engine's own, a whole number's
    // label is theirs to give, and no code of anyone else's runs between the
    // questions: each classifier is then asked once for all of its groups,
    // its label being the very text object of the group it names (or 0).
    // False, with nothing counted, when some name holds another function.
    bool count_by_own_classifiers(PyObject* value) {
        constexpr std::size_t kMaxClassifiers = 3;
        Op asked[kMaxClassifiers];
        Ref labels[kMaxClassifiers];
        std::size_t distinct = 0;
        for (std::size_t k = 0; k < hits_.size(); ++k) {
            const Op op = groups_[k].classifier;
            if (std::find(asked, asked + distinct, op) != asked + distinct) {
                continue;
            }
            if (distinct == kMaxClassifiers || !is_classifier(op) || !bound_to_own(op)) {
                return false;
            }
            asked[distinct] = op;
            labels[distinct] = run_own(op, {value});
            ++distinct;
        }
        for (std::size_t k = 0; k < hits_.size(); ++k) {
            const std::size_t at = static_cast<std::size_t>(
                std::find(asked, asked + distinct, groups_[k].classifier) - asked);
            if (labels[at].get() == groups_[k].label->get()) {
                ++hits_[k];
            }
        }
        return true;
    }

    static bool is_classifier(Op op) {
        return op == Op::get_dozen || op == Op::get_column || op == Op::get_section;
    }

    // The trigger check; true when a group has no hit.
    bool check() {
        if (length() < scan_times_) {
            // Too short a history to judge: counters go on adding up.
            gesture();
            return false;
        }
        print_str(numbers_.get());
        print_with(hits_line, hits_);
        if (std::find(hits_.begin(), hits_.end(), 0) != hits_.end()) {
            return true;
        }
        std::fill(hits_.begin(), hits_.end(), 0);
        gesture();
        return false;
    }

    // On a pass that stakes nothing: the table's smallest chip goes on black
    // and comes off again with an undo, so nothing stays staked.
    void gesture() {
        if (stake_us_) {
            return;
        }
        Ref base_units_available = host(kGetBaseUnits, {casino_, table_, currency_});
        Ref smallest = call(builtin(kMin).get(), {base_units_available.get()});
        host(kClickAtBaseUnit, {casino_, table_, currency_, smallest.get(), balance_, initial_balance_, version_});
        host(kClickOnBlack, {casino_, table_});
        Ref pause = Ref::checked(PyFloat_FromDouble(0.1));
        sleep_for(pause.get());
        host(kClickAtUndo, {casino_, table_, balance_, initial_balance_});
    }

    std::vector<long> absent() const {
        std::vector<long> positions;
        for (std::size_t k = 0; k < hits_.size(); ++k) {
            if (hits_[k] == 0) {
                positions.push_back(static_cast<long>(k) + 1);
            }
        }
        return positions;
    }

    void append(PyObject* result) { qv::append(numbers_.get(), result); }

    Py_ssize_t length() const {
        const Py_ssize_t n = PyObject_Size(numbers_.get());
        if (n < 0) {
            throw_error();
        }
        return n;
    }

    // numbers[-scan_times:]: the window, or the whole list when shorter.
    Ref tail() const {
        if (PyList_CheckExact(numbers_.get())) {
            const Py_ssize_t n = PyList_GET_SIZE(numbers_.get());
            return Ref::checked(PyList_GetSlice(numbers_.get(), std::max<Py_ssize_t>(0, n - scan_times_), n));
        }
        Ref start = Ref::checked(PyLong_FromSsize_t(-scan_times_));
        Ref slice = Ref::checked(PySlice_New(start.get(), nullptr, nullptr));
        return Ref::checked(PyObject_GetItem(numbers_.get(), slice.get()));
    }

    PyObject* casino_;
    PyObject* table_;
    PyObject* currency_;
    PyObject* balance_;
    PyObject* initial_balance_;
    PyObject* version_;
    Py_ssize_t scan_times_;
    Ref just_start_;
    Ref numbers_;
    const bool stake_us_;
    bool second_start_ = true;
    const Group* groups_;
    std::vector<Py_ssize_t> hits_;
};

}  // namespace

template <class P>
Trigger watch(const P& p, const Group* groups, std::size_t group_count) {
    Watch watch(p, groups, group_count);
    return watch.run();
}

template Trigger watch(const Params<Op::scan_n_numbers_DC>&, const Group*, std::size_t);
template Trigger watch(const Params<Op::scan_n_sections>&, const Group*, std::size_t);

}  // namespace qv::engine::scan
