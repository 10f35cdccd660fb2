// The live run's decisions in native code: start-up, the run conditions,
// the betting cycle with its trigger scans and placement, the settlement
// with the progressions, and the run's outcome, as Quorvex_Strategy makes
// them (engine/live/, engine/scan/), with every amount held as the
// interpreter would hold it (number.hpp). Played against a LiveHost.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/native_live/live_host.hpp"
#include "engine/native_live/number.hpp"

namespace qv::engine::native_live {

// The settings of one run, as Quorvex_Strategy takes them: the money
// values as the caller passes them (ints where whole), before the rounding
// at entry.
struct LiveSettings {
    bool dozens_and_columns = true;  // type "DC"; any other plays the sections
    int progression = 0;             // its entry in layout::kProgressions
    long long window = 6;            // scan_times, at least 1
    bool stake_us = false;           // the casino "Stake_us", whose display is read its own way
    Number base_unit;
    Number balance;
    Number goal;
    Number max_loss;
};

enum class Outcome { won, lost, tied, table_limit };

// The two series a run hands over at its end (save_balance): its spin
// counter at each plot point, and the balance there.
struct LiveSeries {
    std::vector<long long> spins;
    std::vector<Number> balances;
};

struct LiveRecord {
    Outcome outcome = Outcome::tied;
    Number balance;
    std::int64_t lowest_cents = 0;  // the lowest of the balances the run plotted, in cents
};

// A progression stake that a native run cannot hold exactly.
struct OutOfNativeRange : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An error of the strategy's own, as the interpreter would raise it: its
// type name and text.
struct StrategyError {
    const char* type;
    std::string text;
};

// Plays one run against `host`. `series`, when given, receives the plot
// points as the run goes. Whatever the host throws passes through.
LiveRecord play_live_run(const LiveSettings& settings, LiveHost& host, LiveSeries* series);

}  // namespace qv::engine::native_live
