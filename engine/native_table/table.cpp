/*
 * Plays a simulated single-zero table in whole cents. Chips are selected, placed and undone on a
 * layout; closing the betting draws a result, pays the layout, clears it and opens the next
 * window. The wheel and the misses draw from separate generators, so the miss chances do not shift
 * the wheel's results. Amounts are broken into chips by a splitter that tables can share and that
 * keeps what it has worked out. The rules are held by reference and must outlive the table.
 */
#include "engine/native_table/table.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace qv::engine::native_table {

namespace {

std::string spot_text(Spot spot) {
    // Indexed by SpotKind, so the order must follow the enum.
    static const char* const kNames[kSpotKinds] = {"number", "dozen", "column", "black"};
    std::string text = kNames[static_cast<int>(spot.kind)];
    if (spot.kind != SpotKind::black) {
        text += " " + std::to_string(spot.value);
    }
    return text;
}

bool spot_wins(const TableRules& rules, Spot spot, int result) {
    switch (spot.kind) {
        case SpotKind::dozen:
            // Zero fails the range test and loses on dozens and columns. Result 25 gives dozen 24
            // / 12 + 1 = 3 and, below, column 24 % 3 + 1 = 1.
            return 1 <= result && result <= 36 && (result - 1) / 12 + 1 == spot.value;
        case SpotKind::column:
            return 1 <= result && result <= 36 && (result - 1) % 3 + 1 == spot.value;
        case SpotKind::number:
            return result == spot.value;
        case SpotKind::black:
            break;
    }
    return rules.black[static_cast<std::size_t>(result)];
}

}  // namespace

std::vector<std::uint32_t> misses_words(const std::string& seed_text) {
    // The text is hashed, so a changed quote or space would give another sequence of misses. Seed
    // 7 gives ('misses', 7).
    const std::string text = "('misses', " + seed_text + ")";
    std::vector<std::uint32_t> words;
    if (!text_seed_words(text.data(), text.size(), &words)) {
        throw std::runtime_error("the SHA-512 digest of the misses generator's seed could not be made");
    }
    return words;
}

std::string cents_text(std::int64_t cents) {
    std::string text = cents < 0 ? "-" : "";
    const std::uint64_t magnitude = cents < 0 ? -static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    text += std::to_string(magnitude / 100);
    text += '.';
    // Two digits are written even for small amounts: 5 cents read 0.05.
    const auto rest = static_cast<unsigned>(magnitude % 100);
    text += static_cast<char>('0' + rest / 10);
    text += static_cast<char>('0' + rest % 10);
    return text;
}

// ------------------------------------------------------------- chip splitter

ChipSplitter::ChipSplitter(const std::vector<std::int64_t>& chip_cents)
    : step_(std::accumulate(chip_cents.begin(), chip_cents.end(), std::int64_t{0},
                            [](std::int64_t a, std::int64_t b) { return std::gcd(a, b); })),
      units_(chip_cents) {
    // Dividing by the greatest common divisor keeps the lookup short: chips of 50, 100 and 500
    // cents become 1, 2 and 10 with a step of 50. The tray must hold at least one chip, and none
    // of 0.
    for (std::int64_t& u : units_) {
        u /= step_;
    }
    std::sort(units_.begin(), units_.end(), std::greater<>());
    units_.erase(std::unique(units_.begin(), units_.end()), units_.end());
    // Amounts above this are partly paid in largest chips without a lookup. Units 10, 2, 1 give 10
    // * 1 + 10 = 20.
    bound_ = units_.front() * std::max<std::int64_t>(units_.back(), 1) + units_.front();
    fewest_.push_back(0);
    last_.push_back(0);
}

// An entry builds only on smaller totals, so the work goes on from where the last call stopped; a
// total already covered costs nothing.
void ChipSplitter::extend(std::int64_t upto) {
    // Half the maximum leaves room for the + 1 below without overflow.
    constexpr std::int32_t kUnreached = INT32_MAX / 2;
    for (auto total = static_cast<std::int64_t>(fewest_.size()); total <= upto; ++total) {
        std::int32_t best = kUnreached;
        std::int32_t chosen = 0;
        for (std::int64_t chip : units_) {
            // Units run from the largest down and the test is strict, so on a tie the larger chip
            // is kept.
            if (chip <= total && fewest_[static_cast<std::size_t>(total - chip)] + 1 < best) {
                best = fewest_[static_cast<std::size_t>(total - chip)] + 1;
                chosen = static_cast<std::int32_t>(chip);
            }
        }
        fewest_.push_back(best);
        last_.push_back(chosen);
    }
}

bool ChipSplitter::split(std::int64_t cents, std::vector<std::pair<std::int64_t, std::int64_t>>* out) {
    out->clear();
    if (cents == 0) {
        return true;
    }
    if (cents % step_ != 0) {
        return false;
    }
    const std::int64_t amount = cents / step_;
    const std::int64_t largest = units_.front();
    // With units 10, 2, 1 and an amount of 1003, bulk is 983 / 10 = 98 and rest is 23, so the
    // lookup stays below bound_ plus one largest chip.
    const std::int64_t bulk = amount > bound_ ? (amount - bound_) / largest : 0;
    const std::int64_t rest = amount - bulk * largest;
    extend(rest);
    if (fewest_[static_cast<std::size_t>(rest)] >= INT32_MAX / 2) {
        return false;
    }
    std::vector<std::int64_t> counts(units_.size(), 0);
    counts[0] = bulk;
    // Walks back through the chip chosen for each total: with units 10, 2, 1 a rest of 7 gives 2,
    // 2, 2, 1.
    for (std::int64_t total = rest; total != 0;) {
        const std::int64_t chip = last_[static_cast<std::size_t>(total)];
        const auto at = static_cast<std::size_t>(std::find(units_.begin(), units_.end(), chip) - units_.begin());
        ++counts[at];
        total -= chip;
    }
    for (std::size_t i = 0; i < units_.size(); ++i) {
        if (counts[i] != 0) {
            out->emplace_back(units_[i] * step_, counts[i]);
        }
    }
    return true;
}

// --------------------------------------------------------------------- table

Table::Table(const TableRules& rules, std::shared_ptr<ChipSplitter> splitter, __int128 seed)
    : rules_(rules),
      splitter_(std::move(splitter)),
      wheel_(int_seed_words(seed)),
      seed_(seed),
      balance_cents_(rules.balance_cents),
      light_left_(rules.light_polls) {
    results_.reserve(static_cast<std::size_t>(rules.history) + 64);
    // The history comes from the wheel's own generator, so its length decides where the spins
    // start: after 100 entries, the first spin follows those 100 draws.
    for (int i = 0; i < rules.history; ++i) {
        results_.push_back(static_cast<std::uint8_t>(wheel_.below(kPockets)));
    }
    open_window();
}

PythonRandom& Table::misses() {
    // Made on first use, so a table with no miss chances never needs the digest.
    if (!misses_) {
        std::string text;
        append_decimal(text, seed_);
        misses_.emplace(misses_words(text));
    }
    return *misses_;
}

// A chance of 0 takes no draw. The answer is settled once per window, so asking can_bet() again
// does not change it.
void Table::open_window() { accepting_ = !(rules_.gate_miss != 0 && misses().random() < rules_.gate_miss); }

bool Table::can_bet() {
    if (!accepting_) {
        ++refused_windows_;
    }
    return accepting_;
}

bool Table::close_betting() {
    // A missed closing leaves layout and balance as they are, and the next call draws again.
    if (rules_.close_miss != 0 && misses().random() < rules_.close_miss) {
        ++unclosed_bets_;
        return false;
    }
    ++closings_;
    spin();
    return true;
}

void Table::spin() {
    const int result = static_cast<int>(wheel_.below(kPockets));
    results_.push_back(static_cast<std::uint8_t>(result));
    ++spins_;
    std::int64_t staked = 0;
    std::int64_t returned = 0;
    for (const auto& [spot, cents] : layout_) {
        staked += cents;
        if (spot_wins(rules_, spot, result)) {
            returned += cents * rules_.return_factor[static_cast<int>(spot.kind)];
        }
    }
    // Stakes left the balance when placed, so only the returns are added. With a return factor of
    // 3, a winning 5.00 brings back 15.00, a gain of 10.00.
    balance_cents_ += returned;
    largest_spin_stake_ = std::max(largest_spin_stake_, staked);
    if (staked > 0) {
        // Measured after the payout, and only on spins with a stake; the flag lets the first such
        // spin set the figure.
        if (!any_staked_spin_ || balance_cents_ < lowest_staked_balance_) {
            lowest_staked_balance_ = balance_cents_;
        }
        any_staked_spin_ = true;
    }
    if (ledger_ != nullptr) {
        ledger_->push_back({spins_, result, staked, returned, balance_cents_});
    }
    layout_.clear();
    // A chip must be selected again after each spin before place() accepts one.
    selected_ = -1;
    open_window();
    // Thrown last, so the history, balance and ledger already hold the final spin.
    if (rules_.max_spins != 0 && spins_ >= rules_.max_spins) {
        throw SpinLimitReached{};
    }
}

int Table::result_at(long long position) const {
    const auto results = static_cast<long long>(results_.size());
    const long long shown = rules_.display_length < results ? rules_.display_length : results;
    if (!(1 <= position && position <= shown)) {
        throw TableRefusal{"IndexError", "the display shows positions 1 to " + std::to_string(shown) + ", not " +
                                             std::to_string(position)};
    }
    // Position 1 is the newest result, the last entry of results_.
    return results_[static_cast<std::size_t>(results - position)];
}

bool Table::is_light() {
    // Each true answer uses up one of the light polls; once they are gone the answer stays false.
    if (light_left_ > 0) {
        --light_left_;
        return true;
    }
    return false;
}

std::int64_t Table::smallest_chip() const {
    return *std::min_element(rules_.chip_cents.begin(), rules_.chip_cents.end());
}

void Table::select_chip(std::int64_t cents) {
    const auto& chips = rules_.chip_cents;
    const auto found = std::find(chips.begin(), chips.end(), cents);
    if (found == chips.end()) {
        std::string tray;
        for (std::int64_t c : chips) {
            tray += (tray.empty() ? "" : ", ") + cents_text(c);
        }
        throw TableRefusal{"TableError", "no chip of " + cents_text(cents) + " on this table's tray (" + tray + ")"};
    }
    // Holds the chip's index in the tray, not its value; -1 stands for none.
    selected_ = static_cast<int>(found - chips.begin());
}

void Table::combination(std::int64_t amount_cents, std::vector<std::pair<std::int64_t, std::int64_t>>* out) {
    if (!splitter_->split(amount_cents, out)) {
        std::vector<std::int64_t> sorted = rules_.chip_cents;
        std::sort(sorted.begin(), sorted.end());
        std::string tray;
        for (std::int64_t c : sorted) {
            tray += (tray.empty() ? "" : ", ") + cents_text(c);
        }
        throw TableRefusal{"ValueError", "the chips " + tray + " cannot make up " + cents_text(amount_cents) + " exactly"};
    }
}

bool Table::place(Spot spot) {
    if (selected_ < 0) {
        throw TableRefusal{"TableError", "no chip is selected"};
    }
    const std::int64_t cents = rules_.chip_cents[static_cast<std::size_t>(selected_)];
    // A chip the balance cannot cover is counted and reported with false, not thrown. This comes
    // before the maximum check, so such a chip never raises that refusal.
    if (cents > balance_cents_) {
        ++refused_chips_;
        return false;
    }
    const auto entry = static_cast<std::size_t>(rules_.max_entry[static_cast<int>(spot.kind)]);
    // An entry past the end of the list means no maximum for this kind of spot.
    if (entry < rules_.max_bet_cents.size()) {
        const std::int64_t limit = rules_.max_bet_cents[entry];
        std::int64_t on_spot = 0;
        // The maximum holds for the spot's total: with 8.00 there and a limit of 10.00, another
        // 2.00 passes and 5.00 is refused.
        for (const auto& [s, c] : layout_) {
            if (s == spot) {
                on_spot += c;
            }
        }
        if (on_spot + cents > limit) {
            throw TableRefusal{"TableError", cents_text(on_spot + cents) + " would exceed the table maximum of " +
                                                 cents_text(limit) + " on " + spot_text(spot)};
        }
    }
    layout_.emplace_back(spot, cents);
    balance_cents_ -= cents;
    staked_cents_ += cents;
    return true;
}

void Table::undo() {
    // Takes back one chip, so a wheel click over five pockets needs five undos. An empty layout is
    // left alone.
    if (!layout_.empty()) {
        const std::int64_t cents = layout_.back().second;
        layout_.pop_back();
        balance_cents_ += cents;
        staked_cents_ -= cents;
    }
}

std::int64_t Table::on_layout_cents() const {
    std::int64_t total = 0;
    for (const auto& entry : layout_) {
        total += entry.second;
    }
    return total;
}

void Table::set_section_length(long long length) {
    // An odd length leaves as many pockets on one side of the centre as on the other.
    if (length < 1 || length > kPockets || length % 2 == 0) {
        throw TableRefusal{"ValueError",
                           "a wheel click covers an odd number of pockets from 1 to 37, not " + std::to_string(length)};
    }
    section_length_ = length;
}

void Table::click_on_the_wheel(int centre) {
    if (section_length_ < 0) {
        throw TableRefusal{"TableError", "the section length has not been set (adjust_length_section)"};
    }
    const auto& wheel = rules_.wheel_order;
    const int at = static_cast<int>(std::find(wheel.begin(), wheel.end(), centre) - wheel.begin());
    // A search that finds nothing ends one past the last pocket, which is index 37.
    if (at == kPockets) {
        throw TableRefusal{"ValueError", std::to_string(centre) + " is not a pocket of the wheel"};
    }
    const int half = static_cast<int>(section_length_ / 2);
    for (int offset = -half; offset <= half; ++offset) {
        // A length of 5 gives offsets -2 to 2. The remainder of a negative number is negative in
        // C++, so 37 is added: from index 0, offset -2 reaches index 35. Each pocket takes one
        // selected chip.
        place(Spot{SpotKind::number, wheel[static_cast<std::size_t>(((at + offset) % kPockets + kPockets) % kPockets)]});
    }
}

}  // namespace qv::engine::native_table
