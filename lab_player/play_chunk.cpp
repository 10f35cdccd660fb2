// play_chunk: a chunk of runs played natively with the interpreter lock
// released, and its answer made of what they left.
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "lab_player/chunk_play.hpp"
#include "lab_player/operations.hpp"
#include "lab_player/python_values.hpp"
#include "pylayer/lock_release.hpp"
#include "pylayer/pyops.hpp"

namespace qv::lab {

namespace {

// The most runs one call plays, over all its combinations.
constexpr long long kMostRuns = 1'000'000'000LL;
// How long the runs go on between two looks for a signal.
constexpr auto kSignalInterval = std::chrono::milliseconds(20);

// Indexed by the number of run.parted, so the order here has to follow that enum's values; the
// null entry becomes None in the record.
const char* const kParted[] = {nullptr, "design", "disagree"};

// The size is in bytes, not elements, and the bytes are copied, so the answer doesn't depend on
// the native column living on.
Ref bytes_of(const void* data, std::size_t size) {
    return Ref::checked(PyBytes_FromStringAndSize(static_cast<const char*>(data), static_cast<Py_ssize_t>(size)));
}

Ref none() { return Ref::borrow(Py_None); }

// PyList_SET_ITEM takes over a reference without adding one. Each item is therefore borrowed into
// a new Ref and released to the list, and the caller keeps its own references to a and b.
Ref pair_list(PyObject* a, PyObject* b) {
    Ref list = Ref::checked(PyList_New(2));
    PyList_SET_ITEM(list.get(), 0, Ref::borrow(a).release());
    PyList_SET_ITEM(list.get(), 1, Ref::borrow(b).release());
    return list;
}

// The number's kind survives the trip: 250.0 marked as an int comes back as 250, and otherwise as
// 250.0. PyLong_FromDouble drops any fraction, and an infinity or NaN marked as an int raises
// instead of giving a number.
Ref balance_of(engine::native_live::Number n) {
    if (n.is_int) {
        return Ref::checked(PyLong_FromDouble(n.value));
    }
    return py_float(n.value);
}

template <class Int>
Ref int_list(const std::vector<Int>& values) {
    // The list starts with null slots. If making an item throws, the Ref frees the half-filled
    // list, which the interpreter allows; the list must not reach other code before the loop ends.
    Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), py_int(values[i]).release());
    }
    return list;
}

// [[spin, result, staked_cents, returned_cents, balance_cents], ...]
Ref ledger_list(const std::vector<engine::native_table::LedgerEntry>& ledger) {
    Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(ledger.size())));
    for (std::size_t i = 0; i < ledger.size(); ++i) {
        const auto& e = ledger[i];
        const std::vector<long long> fields{e.spin, e.result, e.staked_cents, e.returned_cents, e.balance_cents};
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), int_list(fields).release());
    }
    return list;
}

// [[x values], [balances]] as the engine handed them to save_balance, or []
// where it handed none.
Ref series_list(const engine::native_live::LiveSeries& series) {
    if (series.spins.empty()) {
        return Ref::checked(PyList_New(0));
    }
    Ref balances = Ref::checked(PyList_New(static_cast<Py_ssize_t>(series.balances.size())));
    for (std::size_t i = 0; i < series.balances.size(); ++i) {
        PyList_SET_ITEM(balances.get(), static_cast<Py_ssize_t>(i), balance_of(series.balances[i]).release());
    }
    Ref spins = int_list(series.spins);
    return pair_list(spins.get(), balances.get());
}

// A run as a dict of RunResult's fields, with its ledger and series.
Ref run_record(const NativeRun& run, const Combination& c) {
    Ref d = Ref::checked(PyDict_New());
    const bool ended = run.ended();
    put(d.get(), "seed", int_of(run.seed));
    put(d.get(), "outcome", ended ? py_text(kOutcomeTexts[outcome_text(run)]) : none());
    put(d.get(), "final_balance", ended ? balance_of(run.final_balance) : none());
    put(d.get(), "spins", py_int(run.spins));
    put(d.get(), "staked_cents", py_int(run.staked_cents));
    put(d.get(), "max_stake_cents", py_int(run.max_stake_cents));
    put(d.get(), "error", ended ? none() : text_of(run.error));
    put(d.get(), "lowest_cents", ended ? py_int(run.lowest_cents) : none());
    put(d.get(), "table_cents", py_int(run.table_cents));
    const char* parted = kParted[static_cast<int>(run.parted)];
    put(d.get(), "parted", parted != nullptr ? py_text(parted) : none());
    put(d.get(), "refused_windows", py_int(run.refused_windows));
    put(d.get(), "mis_settled", py_int(run.mis_settled));
    put(d.get(), "staked_spins", py_int(run.staked_spins));
    put(d.get(), "kept_share", int_of(run.kept_share));
    put(d.get(), "kept_share_squares", int_of(run.kept_share_squares));
    put(d.get(), "unclosed_bets", py_int(run.unclosed_bets));
    put(d.get(), "refused_chips", py_int(run.refused_chips));
    put(d.get(), "below_floor_cents", py_int(run.below_floor_cents));
    put(d.get(), "path_cents", ended ? int_list(run.path_cents(c)) : none());
    put(d.get(), "ledger", ledger_list(run.ledger));
    put(d.get(), "series", series_list(run.series));
    return d;
}

// Makes one combination's dict from its tally. When runs is null the "records" key is left out
// altogether, not set to None, and c goes unused. The caller has to pass the same first_seed and
// count the tally was played with, as the seed range is made from them and not from the tally.
Ref tally_entry(const NativeTally& t, const Combination& c, __int128 first_seed, long long count,
                const std::vector<NativeRun>* runs) {
    Ref d = Ref::checked(PyDict_New());
    put(d.get(), "runs", py_int(t.runs));
    put(d.get(), "ended", py_int(t.ended));
    put(d.get(), "balance_sum", int_of(t.balance_sum));
    put(d.get(), "table_sum", int_of(t.table_sum));
    put(d.get(), "table_square_sum", int_of(t.table_square_sum));
    put(d.get(), "staked_sum", int_of(t.staked_sum));
    put(d.get(), "staked_square_sum", int_of(t.staked_square_sum));
    put(d.get(), "table_staked_sum", int_of(t.table_staked_sum));
    put(d.get(), "spins_sum", int_of(t.spins_sum));
    put(d.get(), "largest_stake", py_int(t.largest_stake));
    put(d.get(), "parted", py_int(t.parted));
    put(d.get(), "by_design", py_int(t.by_design));
    put(d.get(), "disagree", py_int(t.disagree));
    put(d.get(), "parted_refused", py_int(t.parted_refused));
    put(d.get(), "parted_unclosed", py_int(t.parted_unclosed));
    put(d.get(), "with_refused", py_int(t.with_refused));
    put(d.get(), "with_unclosed", py_int(t.with_unclosed));
    put(d.get(), "errors", py_int(t.errors));
    put(d.get(), "parted_chips", py_int(t.parted_chips));
    put(d.get(), "below_floor", py_int(t.below_floor));
    put(d.get(), "below_floor_most", py_int(t.below_floor_most));
    put(d.get(), "mis_settled", py_int(t.mis_settled));
    put(d.get(), "staked_spins", py_int(t.staked_spins));
    put(d.get(), "kept_share_sum", int_of(t.kept_share_sum));
    put(d.get(), "kept_share_square_sum", int_of(t.kept_share_square_sum));

    Ref outcomes = Ref::checked(PyDict_New());
    // The keys are indexes into kOutcomeTexts, the same table run_record uses, so the counts and
    // the records name an outcome alike.
    for (const auto& [text, times] : t.outcomes) {
        Ref value = py_int(times);
        check_status(PyDict_SetItemString(outcomes.get(), kOutcomeTexts[text], value.get()));
    }
    put(d.get(), "outcomes", std::move(outcomes));
    put(d.get(), "balances", counts_of(t.balances));
    put(d.get(), "tables", counts_of(t.tables));
    put(d.get(), "spins", counts_of(t.spins));
    // The flag decides, not the value, so that a lowest of 0 isn't mistaken for having none.
    put(d.get(), "lowest", t.any_lowest ? py_int(t.lowest) : none());
    if (t.any_error) {
        Ref seed = int_of(t.first_error_seed);
        Ref text = text_of(t.first_error);
        put(d.get(), "first_error", pair_list(seed.get(), text.get()));
    } else {
        put(d.get(), "first_error", none());
    }
    Ref seeds = Ref::checked(PyList_New(0));
    // The range includes both ends: first_seed 100 with count 50 gives [[100, 149]]. A count of 0
    // has no last seed, so the list stays empty. The sum is made in __int128, so a first seed near
    // the top of int64 doesn't overflow, and int_of can still turn the result into an int.
    if (count > 0) {
        Ref first = int_of(first_seed);
        Ref last = int_of(first_seed + count - 1);
        Ref range = pair_list(first.get(), last.get());
        check_status(PyList_Append(seeds.get(), range.get()));
    }
    put(d.get(), "seeds", std::move(seeds));
    put(d.get(), "seed_ended", bytes_of(t.ended_column.data(), t.ended_column.size()));
    put(d.get(), "seed_won", bytes_of(t.won_column.data(), t.won_column.size()));
    // The cents go out as raw 64-bit integers in the machine's byte order, eight bytes each, so a
    // reader has to unpack them with that width and order. The two columns above are sized by
    // their element count alone, which holds only while their elements are one byte wide.
    put(d.get(), "seed_cents", bytes_of(t.cents_column.data(), t.cents_column.size() * sizeof(std::int64_t)));
    if (runs != nullptr) {
        Ref list = Ref::checked(PyList_New(0));
        for (const NativeRun& run : *runs) {
            Ref record = run_record(run, c);
            check_status(PyList_Append(list.get(), record.get()));
        }
        put(d.get(), "records", std::move(list));
    }
    return d;
}

}  // namespace

Ref play_chunk(const Params<Op::play_chunk>& p) {
    // The tuple is a snapshot: Python code that runs while the settings are read can't change the
    // number or order of combinations under the loop.
    Ref items = Ref::checked(PySequence_Tuple(p.combinations));
    const SharedTableRules shared = read_shared_rules();
    std::vector<Combination> combinations;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
        // Each combination is turned into native values here, with the lock held, because the runs
        // below may not touch interpreter objects.
        combinations.push_back(read_combination(PyTuple_GET_ITEM(items.get(), i), shared));
    }
    const __int128 first_seed = seed_of(p.first_seed);
    const long long count = count_of(p.count, kMostRuns);
    const bool with_runs = truthy(p.with_runs);
    // The limit applies to the product, not just to the count: three combinations at 400,000,000
    // seeds each pass count_of but make 1,200,000,000 runs and are refused.
    const auto total = static_cast<long long>(combinations.size()) * count;
    if (total > kMostRuns) {
        raise_format(PyExc_ValueError, "play_chunk: at most %lld runs a call, not %lld", kMostRuns, total);
    }

    std::vector<NativeTally> tallies(combinations.size());
    // Without with_runs this vector is empty, so runs[row] may be touched only behind that flag.
    std::vector<std::vector<NativeRun>> runs(with_runs ? combinations.size() : 0);
    // The columns grow with the runs played, never ahead of them by more than this.
    const auto reserved = static_cast<std::size_t>(std::min(count, 1LL << 20));
    for (NativeTally& t : tallies) {
        t.ended_column.reserve(reserved);
        t.won_column.reserve(reserved);
        t.cents_column.reserve(reserved);
    }
    long long next = 0;
    // Runs are numbered from 0 to total - 1 across all combinations. With no combinations or a
    // count of 0, total is 0 and the loop is skipped, which also keeps the division by count below
    // from dividing by zero.
    while (next < total) {
        try {
            // Everything in this lambda runs without the lock, so it may use native data only. It
            // counts in its own variable and next moves on when it returns, so the next slice
            // starts at the first run not yet played.
            next = without_interpreter_lock([&]() {
                const auto until = std::chrono::steady_clock::now() + kSignalInterval;
                long long at = next;
                // The clock is read after a run, so each slice plays at least one and the loop
                // advances even when a single run outlasts the interval.
                do {
                    // All seeds of one combination are played before the next begins. With a count
                    // of 100, run 250 is row 2 at first_seed + 50. Each tally thus gets its runs
                    // in seed order, which is what ties a position in the per-seed columns to a
                    // seed.
                    const auto row = static_cast<std::size_t>(at / count);
                    const __int128 seed = first_seed + at % count;
                    NativeRun run = play_run(combinations[row], seed, with_runs);
                    // The tally has to read the run before the move below empties it.
                    tallies[row].add(run);
                    if (with_runs) {
                        runs[row].push_back(std::move(run));
                    }
                    ++at;
                } while (at < total && std::chrono::steady_clock::now() < until);
                return at;
            });
        } catch (const engine::native_live::OutOfNativeRange& failure) {
            // Raised out here and not in the lambda, since setting an interpreter error needs the
            // lock. A failure abandons the whole call, including the tallies already gathered for
            // other combinations.
            raise_format(PyExc_OverflowError, "play_chunk: %s", failure.what());
        } catch (const std::runtime_error& failure) {
            raise_format(PyExc_RuntimeError, "play_chunk: %s", failure.what());
        }
        // Signal handlers run here, between slices with the lock held. If one raises, as Ctrl-C
        // does by default, the call ends with that error and gives no partial answer.
        check_status(PyErr_CheckSignals());
    }

    Ref answer = Ref::checked(PyList_New(0));
    for (std::size_t i = 0; i < combinations.size(); ++i) {
        // Entries follow the order in which the combinations were given, as the dicts themselves
        // don't say which combination they belong to.
        Ref entry = tally_entry(tallies[i], combinations[i], first_seed, count, with_runs ? &runs[i] : nullptr);
        check_status(PyList_Append(answer.get(), entry.get()));
    }
    return answer;
}

}  // namespace qv::lab
