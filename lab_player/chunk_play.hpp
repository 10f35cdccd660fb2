// A chunk's runs played at the native table with no interpreter object
// touched: each run's figures as the lab's runner takes them from the
// stand-in table and the engine's record, and the tally of a combination's
// runs as quorvex_tools.lab.tally.Tally.add sums them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lab_player/combination.hpp"

namespace qv::lab {

enum class Parted { none, design, disagree };
enum class RunEnd { outcome, spin_limit, error };

// What one run left (quorvex_tools.lab.run_result.RunResult).
struct NativeRun {
    __int128 seed = 0;
    RunEnd end = RunEnd::error;
    engine::native_live::Outcome outcome = engine::native_live::Outcome::tied;
    engine::native_live::Number final_balance;  // the engine's, or the table's at the spin limit
    std::int64_t spins = 0;
    std::int64_t staked_cents = 0;
    std::int64_t max_stake_cents = 0;
    std::string error;  // "Type: text"
    std::int64_t lowest_cents = 0;
    std::int64_t table_cents = 0;
    Parted parted = Parted::none;
    std::int64_t refused_windows = 0;
    std::int64_t unclosed_bets = 0;
    std::int64_t refused_chips = 0;
    std::int64_t below_floor_cents = 0;
    // Over the spins that staked (quorvex_tools/lab/settlement.py): their
    // count, the sums of the share of the stake the table kept, in units of
    // 2^-32, and of its square; and the spins whose balance did not move by
    // what the table paid less what it took (the native ledger holds no
    // chips: the payouts themselves are checked at the stand-in).
    std::int64_t staked_spins = 0;
    __int128 kept_share = 0, kept_share_squares = 0;
    std::int64_t mis_settled = 0;
    // Kept only when asked: the table's ledger, and the engine's series
    // (empty where the engine handed none over: a run ended by an error or
    // by the table).
    std::vector<engine::native_table::LedgerEntry> ledger;
    engine::native_live::LiveSeries series;

    // RunResult.path_cents of a kept run.
    std::vector<std::int64_t> path_cents(const Combination& c) const;

    bool ended() const { return end != RunEnd::error; }
    bool won() const { return end == RunEnd::outcome && outcome == engine::native_live::Outcome::won; }
    std::int64_t balance_cents() const;
};

// Plays the run of `c` at `seed`; `keep` keeps its ledger and series.
NativeRun play_run(const Combination& c, __int128 seed, bool keep);

// The runs of one combination summed (Tally.add), with the per-seed columns.
struct NativeTally {
    std::int64_t runs = 0, ended = 0, errors = 0, largest_stake = 0;
    __int128 balance_sum = 0, table_sum = 0, table_square_sum = 0, staked_sum = 0, staked_square_sum = 0,
             table_staked_sum = 0, spins_sum = 0;
    std::int64_t parted = 0, by_design = 0, disagree = 0, parted_refused = 0, parted_unclosed = 0,
                 parted_chips = 0, with_refused = 0, with_unclosed = 0, below_floor = 0, below_floor_most = 0,
                 mis_settled = 0, staked_spins = 0;
    __int128 kept_share_sum = 0, kept_share_square_sum = 0;
    std::map<int, std::int64_t> outcomes;  // by outcome text index (kOutcomeTexts)
    std::map<std::int64_t, std::int64_t> balances, tables, spins;
    bool any_lowest = false;
    std::int64_t lowest = 0;
    bool any_error = false;
    __int128 first_error_seed = 0;
    std::string first_error;

    std::vector<std::uint8_t> ended_column, won_column;
    std::vector<std::int64_t> cents_column;

    void add(const NativeRun& run);
};

// The texts of the outcomes: the engine's four, then the drivers' "Spin Limit".
inline constexpr const char* kOutcomeTexts[] = {"Won", "Lost", "Tied", "Table Limit", "Spin Limit"};
inline constexpr int kSpinLimitText = 4;
int outcome_text(const NativeRun& run);

}  // namespace qv::lab
