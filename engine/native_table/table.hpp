// The simulated single-zero table in native code, with the rules of the
// stand-in table that ./play.sh plays (host/sim_table.py): a seeded wheel
// with its history, a betting window that may refuse stakes, a closing that
// may not come, a chip tray that refuses a chip the balance cannot cover,
// the table's maximum stakes, light polls, a spin limit and the ledger's
// figures. Money is held in whole cents, as that table keeps it.
//
// The two tables are held to the same runs, seed for seed and on every
// option, by tests/native/.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/native_table/python_random.hpp"

namespace qv::engine::native_table {

// The kinds of spot a chip goes on.
enum class SpotKind { number, dozen, column, black };
inline constexpr int kSpotKinds = 4;
// The wheel's pockets, 0 to 36: randrange(37) draws one.
inline constexpr int kPockets = 37;

struct Spot {
    SpotKind kind;
    int value;  // the number, dozen or column; 0 for black
    bool operator==(const Spot&) const = default;
};

// What a table is opened with (Rulvanta.configure's settings that matter
// to the runs).
struct TableRules {
    std::array<int, kPockets> wheel_order{};   // clockwise from zero
    std::array<bool, kPockets> black{};        // the pockets a chip on black wins on
    std::int64_t return_factor[kSpotKinds] = {};  // what a winning chip brings back, stake included
    std::vector<std::int64_t> chip_cents;   // in the tray's order
    std::vector<std::int64_t> max_bet_cents;  // the table's maximum stakes
    int max_entry[kSpotKinds] = {0, 5, 5, 6};   // which maximum limits each kind
    std::int64_t balance_cents = 0;
    int history = 100;
    int display_length = 100;
    double gate_miss = 0;
    double close_miss = 0;
    long long light_polls = 0;
    long long max_spins = 0;  // 0: no limit
};

// A refusal of the table, as the stand-in raises it: the exception's type
// name and text.
struct TableRefusal {
    const char* type;
    std::string text;
};

// The table has played its spin limit: the run ends there.
struct SpinLimitReached {};

// One spin as the table's ledger keeps it.
struct LedgerEntry {
    long long spin;
    int result;
    std::int64_t staked_cents;
    std::int64_t returned_cents;
    std::int64_t balance_cents;
};

// The seed words of the misses generator of a table whose seed's decimal
// text is `seed_text`: the text of the tuple ("misses", seed).
std::vector<std::uint32_t> misses_words(const std::string& seed_text);

// Whole cents as money text: -1234 -> "-12.34".
std::string cents_text(std::int64_t cents);

// Fewest chips making up amounts, largest chip first, for one tray; the
// table's combination(). Worked out as far as asked, and kept.
class ChipSplitter {
public:
    explicit ChipSplitter(const std::vector<std::int64_t>& chip_cents);
    // (chip cents, count) pairs adding up to `cents`; false when the chips
    // cannot make it up.
    bool split(std::int64_t cents, std::vector<std::pair<std::int64_t, std::int64_t>>* out);

private:
    void extend(std::int64_t upto);
    std::int64_t step_ = 1;
    std::vector<std::int64_t> units_;  // distinct chips in steps, largest first
    std::int64_t bound_ = 0;
    std::vector<std::int32_t> fewest_;
    std::vector<std::int32_t> last_;
};

class Table {
public:
    // `seed` and its text (repr) for the misses generator.
    Table(const TableRules& rules, std::shared_ptr<ChipSplitter> splitter, __int128 seed);

    // betting window and display
    bool can_bet();
    bool close_betting();  // throws SpinLimitReached
    void save_last_results() { reference_ = spins_; }
    bool is_there_a_difference() const { return reference_ >= 0 && spins_ != reference_; }
    int result_at(long long position) const;
    bool is_light();
    void mute() { muted_ = true; }

    // chips
    std::int64_t smallest_chip() const;
    void select_chip(std::int64_t cents);
    void combination(std::int64_t amount_cents, std::vector<std::pair<std::int64_t, std::int64_t>>* out);
    bool place(Spot spot);
    void undo();
    void set_section_length(long long length);
    void click_on_the_wheel(int centre);

    // figures the runs report
    long long spins() const { return spins_; }
    std::int64_t balance_cents() const { return balance_cents_; }
    std::int64_t staked_cents() const { return staked_cents_; }
    std::int64_t on_layout_cents() const;
    std::int64_t largest_spin_stake() const { return largest_spin_stake_; }
    long long refused_windows() const { return refused_windows_; }
    long long unclosed_bets() const { return unclosed_bets_; }
    long long refused_chips() const { return refused_chips_; }
    long long closings() const { return closings_; }
    // The ledger, one entry a spin, when kept.
    void keep_ledger(std::vector<LedgerEntry>* into) { ledger_ = into; }
    std::int64_t lowest_staked_balance() const { return lowest_staked_balance_; }
    bool any_staked_spin() const { return any_staked_spin_; }

private:
    void open_window();
    void spin();
    PythonRandom& misses();

    const TableRules& rules_;
    std::shared_ptr<ChipSplitter> splitter_;
    PythonRandom wheel_;
    std::optional<PythonRandom> misses_;
    __int128 seed_;
    std::vector<std::uint8_t> results_;
    long long spins_ = 0;
    long long reference_ = -1;
    int selected_ = -1;
    std::vector<std::pair<Spot, std::int64_t>> layout_;
    std::int64_t balance_cents_;
    std::int64_t staked_cents_ = 0;
    std::int64_t largest_spin_stake_ = 0;
    long long refused_windows_ = 0;
    long long unclosed_bets_ = 0;
    long long closings_ = 0;
    long long refused_chips_ = 0;
    long long light_left_;
    long long section_length_ = -1;
    bool accepting_ = true;
    bool muted_ = false;
    std::vector<LedgerEntry>* ledger_ = nullptr;
    std::int64_t lowest_staked_balance_ = 0;
    bool any_staked_spin_ = false;
};

}  // namespace qv::engine::native_table
