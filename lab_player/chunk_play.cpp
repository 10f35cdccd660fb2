/*
 * Plays one seeded run of a combination at a native table and adds finished runs to a
 * combination's totals. play_run builds the table and its host, lets the live engine play through
 * them, then fills a NativeRun from the engine's record and the table's own counters. The table
 * writes its ledger straight into the run, and the spin sums are taken from it before it may be
 * dropped. NativeTally::add takes runs one at a time: its columns follow the order of the calls,
 * while its sums and extremes do not depend on it.
 */
#include "lab_player/chunk_play.hpp"

#include <algorithm>

#include "engine/native_live/table_host.hpp"

namespace qv::lab {

namespace {

using engine::native_live::Number;
using engine::sizing::round_cents;
using engine::sizing::whole_cents;

std::string error_text(const char* type, const std::string& text) { return std::string(type) + ": " + text; }

// How far (whole cents, 0 when not) `balance` ended below the loss floor.
std::int64_t below_floor(const Combination& c, Number balance) {
    const Number floor = round2(c.live.balance) - round2(c.live.max_loss);
    // With a balance of 100 and a maximum loss of 40 the floor is 60.00, so a run that ends at
    // 58.50 gives 6000 - 5850 = 150, and one that ends at 61 gives 0.
    return std::max<std::int64_t>(0, whole_cents(floor.value) - whole_cents(balance.value));
}

// (stake - return) / stake in units of 2^-32, rounded to the nearest, halves
// up: settlement.kept_share's floor division, done in 128 bits.
__int128 kept_share(std::int64_t staked, std::int64_t returned) {
    // Numerator and denominator are both doubled so that the added half stays an integer. `staked`
    // must be above 0, which add_spin_sums checks before it calls.
    const __int128 numerator = (static_cast<__int128>(staked - returned) << 33) + staked;
    const __int128 denominator = static_cast<__int128>(staked) * 2;
    __int128 quotient = numerator / denominator;
    // Integer division truncates toward zero, so a negative inexact quotient is lowered by one to
    // make it a floor. A stake of 200 that returned 300 gives -2147483647.5, truncated to
    // -2147483647 and lowered to -2147483648, exactly minus half of 2^32.
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) {
        --quotient;
    }
    return quotient;
}

// The spin sums of a run's ledger, from a table that opened with `start`.
void add_spin_sums(NativeRun& run, const std::vector<engine::native_table::LedgerEntry>& ledger, std::int64_t start) {
    std::int64_t balance = start;
    for (const auto& entry : ledger) {
        balance += entry.returned_cents - entry.staked_cents;
        if (balance != entry.balance_cents) {
            ++run.mis_settled;
            balance = entry.balance_cents;  // the next spin is judged on its own
        }
        if (entry.staked_cents > 0) {
            const __int128 share = kept_share(entry.staked_cents, entry.returned_cents);
            ++run.staked_spins;
            run.kept_share += share;
            run.kept_share_squares += share * share;
        }
    }
}

}  // namespace

std::int64_t NativeRun::balance_cents() const { return whole_cents(final_balance.value); }

// Needs a run played with `keep`: without its ledger a spin-limit run gives its start alone. A run
// ended by an error gives an empty path.
std::vector<std::int64_t> NativeRun::path_cents(const Combination& c) const {
    std::vector<std::int64_t> path;
    if (end == RunEnd::spin_limit) {
        // The table ended the run: its start, and its balance after each
        // spin that had chips on it.
        path.push_back(whole_cents(c.live.balance.value));
        for (const auto& entry : ledger) {
            if (entry.staked_cents > 0) {
                path.push_back(entry.balance_cents);
            }
        }
    } else {
        for (Number balance : series.balances) {
            path.push_back(whole_cents(balance.value));
        }
    }
    return path;
}

// The engine's outcome numbers serve directly as indexes into kOutcomeTexts, so the two orders
// must match. Ask only for a run that ended: an error run still carries the default outcome, tied.
int outcome_text(const NativeRun& run) {
    return run.end == RunEnd::spin_limit ? kSpinLimitText : static_cast<int>(run.outcome);
}

NativeRun play_run(const Combination& c, __int128 seed, bool keep) {
    NativeRun run;
    run.seed = seed;
    engine::native_table::Table table(c.rules, c.splitter, seed);
    engine::native_live::TableHost host(table, c.max_dozen);
    // the ledger is kept for the spin sums; handed on only when asked
    table.keep_ledger(&run.ledger);
    // `end` starts as RunEnd::error and changes only when the engine returns a record or the spin
    // limit is reached, so the two handlers that store a text need not set it.
    try {
        const engine::native_live::LiveRecord record =
            engine::native_live::play_live_run(c.live, host, keep ? &run.series : nullptr);
        run.end = RunEnd::outcome;
        run.outcome = record.outcome;
        run.final_balance = record.balance;
        run.lowest_cents = record.lowest_cents;
        run.below_floor_cents = below_floor(c, record.balance);
    } catch (const engine::native_table::SpinLimitReached&) {
        run.end = RunEnd::spin_limit;
    } catch (const engine::native_table::TableRefusal& refusal) {
        run.error = error_text(refusal.type, refusal.text);
    } catch (const engine::native_live::StrategyError& failure) {
        run.error = error_text(failure.type, failure.text);
    }
    run.spins = table.spins();
    run.staked_cents = table.staked_cents();
    run.max_stake_cents = std::max(table.largest_spin_stake(), table.on_layout_cents());
    run.table_cents = table.balance_cents();
    run.refused_windows = table.refused_windows();
    run.unclosed_bets = table.unclosed_bets();
    run.refused_chips = table.refused_chips();
    add_spin_sums(run, run.ledger, whole_cents(c.live.balance.value));
    if (!keep) {
        run.ledger = {};
    }
    if (run.end == RunEnd::spin_limit) {
        // The table ended the run: its own balance, and the lowest of its
        // start and its balances after each spin that had chips on it.
        run.final_balance = Number::real(round_cents(static_cast<double>(table.balance_cents()) / 100.0));
        const std::int64_t start = whole_cents(c.live.balance.value);
        // Without a staked spin there is no later balance to compare, so the start is the lowest.
        run.lowest_cents = table.any_staked_spin() ? std::min(start, table.lowest_staked_balance()) : start;
        run.series = {};
    } else if (run.end == RunEnd::outcome) {
        const bool agrees = run.balance_cents() == run.table_cents;
        if (!agrees) {
            // A difference counts as by design once the table refused a window or a chip or left a
            // bet unclosed. When the balances agree, `parted` stays none even if those counts are
            // not zero.
            run.parted = run.refused_windows != 0 || run.unclosed_bets != 0 || run.refused_chips != 0
                             ? Parted::design
                             : Parted::disagree;
        }
    } else {
        run.series = {};
    }
    return run;
}

void NativeTally::add(const NativeRun& run) {
    ++runs;
    largest_stake = std::max(largest_stake, run.max_stake_cents);
    mis_settled += run.mis_settled != 0;
    ended_column.push_back(run.ended() ? 1 : 0);
    won_column.push_back(run.won() ? 1 : 0);
    if (!run.ended()) {
        // The three columns grow by one entry for every run, errors included, so that one index
        // means one run. This 0 only fills the place; the 0 in ended_column tells it from a real
        // balance of 0.
        cents_column.push_back(0);
        ++errors;
        // The error kept is that of the lowest seed, not of the first run added.
        if (!any_error || run.seed < first_error_seed) {
            any_error = true;
            first_error_seed = run.seed;
            first_error = run.error;
        }
        return;
    }
    const std::int64_t balance = run.balance_cents();
    cents_column.push_back(balance);
    ++ended;
    ++outcomes[outcome_text(run)];
    ++balances[balance];
    balance_sum += balance;
    // Widened before the products below: a balance of 10^10 cents squares to 10^20, which no
    // longer fits in 64 bits.
    const __int128 table = run.table_cents, staked = run.staked_cents;
    ++tables[run.table_cents];
    table_sum += table;
    table_square_sum += table * table;
    staked_sum += staked;
    staked_square_sum += staked * staked;
    table_staked_sum += table * staked;
    ++spins[run.spins];
    spins_sum += run.spins;
    staked_spins += run.staked_spins;
    kept_share_sum += run.kept_share;
    kept_share_square_sum += run.kept_share_squares;
    if (!any_lowest || run.lowest_cents < lowest) {
        any_lowest = true;
        lowest = run.lowest_cents;
    }
    if (run.parted != Parted::none) {
        ++parted;
        by_design += run.parted == Parted::design;
        disagree += run.parted == Parted::disagree;
        // One run can count under several of these causes, so they may sum to more than `parted`.
        parted_refused += run.refused_windows != 0;
        parted_unclosed += run.unclosed_bets != 0;
        parted_chips += run.refused_chips != 0;
    }
    if (run.below_floor_cents != 0) {
        ++below_floor;
        below_floor_most = std::max(below_floor_most, run.below_floor_cents);
    }
    with_refused += run.refused_windows != 0;
    with_unclosed += run.unclosed_bets != 0;
}

}  // namespace qv::lab
