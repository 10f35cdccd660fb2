/*
 * Plays one betting run from start to outcome, asking the host for each table reading and click.
 * After start-up, each cycle checks that the run may go on, scans if a scan is due, places chips,
 * deducts the stake and reads the result; settlement then adds any return and moves the
 * progression. Group play keeps its state in indexes_, steps_ and scales_, section play in index_,
 * step_ and scale_. Settlement asks for the next scan through scan_, and the history in numbers_
 * is shared with the scan.
 */
#include "engine/native_live/live_run.hpp"

#include <algorithm>

#include "engine/model/layout.hpp"
#include "engine/native_live/pocket_groups.hpp"
#include "engine/native_live/scan.hpp"

namespace qv::engine::native_live {

namespace {

constexpr int kGroups = static_cast<int>(layout::kTableGroups);
constexpr int kOfAKind = static_cast<int>(layout::kGroupsOfAKind);

// A 1-based coordinate of a scaled progression's table as a 0-based index.
long long table_index(long long value, const char* what, int limit, const layout::Progression& t) {
    // With a limit of 10, value 1 gives index 0 and value 10 gives 9, while 0 and 11 both throw.
    const long long i = value - 1;
    if (i < 0 || i >= limit) {
        throw StrategyError{"IndexError", std::string(t.option.text()) + " has no " + what + " " +
                                              std::to_string(value) + ": its " + what + "s run from 1 to " +
                                              std::to_string(limit)};
    }
    return i;
}

// The stake in units of one group at (step, scale), step above 0.
long long progression_value(int option, long long step, long long scale) {
    const layout::Progression& t = layout::kProgressions[option];
    if (t.values == nullptr) {
        // A progression without a value table is the Fibonacci one. The step is above 0 here, so k
        // cannot be negative and only the upper end needs a check.
        const long long k = step - 1;  // fibonacci(step - 1)
        if (k >= sizing::kFibCount) {
            throw OutOfNativeRange("a Fibonacci stake beyond the exact range of a native run");
        }
        return static_cast<long long>(sizing::kFib.values[k]);
    }
    const long long row = table_index(scale, "scale", t.scales, t);
    const long long column = table_index(step, "step", t.steps, t);
    // The values lie scale by scale in one flat array. If a scale had 4 steps, scale 2 and step 3
    // would read entry 1 * 4 + 2 = 6.
    return t.values[row * t.steps + column];
}


class Run {
public:
    Run(const LiveSettings& s, LiveHost& host, LiveSeries* series) : s_(s), host_(host), series_(series) {}

    // Settles only after a cycle that read a result; a cycle that returns false goes straight back
    // to the run conditions.
    LiveRecord play() {
        start_up();
        while (may_go_on()) {
            if (betting_cycle()) {
                settle();
            }
        }
        return end_of_run();
    }

private:
    // ------------------------------------------------------------ stakes
    Number money(Number stake) const { return round2(stake * s_.base_unit); }

    // bet_amount_per_dozens (first 0) or _per_columns (first 3), entry k.
    long long group_stake(int first, int k) const {
        // Step 0 marks a group without a stake; it yields 0 before the progression is consulted,
        // which has no entry for it.
        const long long step = steps_[first + k];
        return step > 0 ? progression_value(s_.progression, step, scales_[first + k]) : 0;
    }

    // bet_amount_per_step: the six groups' stakes summed.
    Number step_stake() const {
        long long dozens = 0, columns = 0;
        for (int k = 0; k < kOfAKind; ++k) {
            dozens += group_stake(0, k);
            columns += group_stake(kOfAKind, k);
        }
        return Number::whole(static_cast<double>(dozens + columns));
    }

    // bet_amount_per_section for the section of row `row`.
    Number section_stake(int row) const {
        if (step_ <= 0) {
            throw StrategyError{"UnboundLocalError",
                                "cannot access local variable 'bet_amount_per_S' where it is not associated with a value"};
        }
        const long long value = progression_value(s_.progression, step_, scale_);
        return Number::whole(static_cast<double>(value * layout::kSections[row].size));
    }

    // Turns the 1-based index_ into a row of layout::kSections. An index_ of 0, as before the
    // first scan, gives -1, which callers must test before using it as a row.
    int section_row() const { return index_ >= 1 && index_ <= kOfAKind ? index_ - 1 : -1; }

    // ---------------------------------------------------------- start-up
    void start_up() {
        initial_balance_ = round2(s_.balance);
        high_ = round2(initial_balance_);
        balance_ = round2(initial_balance_);
        max_loss_ = round2(s_.max_loss);
        goal_ = round2(s_.goal);
        std::fill(std::begin(steps_), std::end(steps_), 0);
        std::fill(std::begin(scales_), std::end(scales_), 1);
        // Read once and kept, so the whole run is held to the maximum shown at its start.
        max_dozen_ = host_.max_dozen();
        // All steps are 0 at this point, so the first stake is 0 and the first loss check compares
        // the balance with the bare loss floor.
        bet_amount_ = money(step_stake());
        bool muted = false, told = false;
        // Asks the host again until the light is off. The two flags keep the muting and the spoken
        // message to one time each, however long that takes.
        while (host_.is_light()) {
            if (!muted) {
                host_.mute();
                muted = true;
            }
            if (!told) {
                host_.speak_message();
                host_.speak_message();
                told = true;
            }
        }
    }

    bool may_go_on() const {
        // The balance must cover the next stake without falling below the loss floor. Starting at
        // 100 with a maximum loss of 30 and a stake of 6, the run goes on at 76 and stops at
        // 75.99.
        if (!(balance_ >= (initial_balance_ - max_loss_) + bet_amount_)) {
            return false;
        }
        if (!(balance_ < initial_balance_ + goal_)) {
            return false;
        }
        return money(step_stake()).value <= max_dozen_;
    }

    // ----------------------------------------------------- betting cycle
    void plot(long long x, Number balance) {
        const std::int64_t cents = sizing::whole_cents(balance.value);
        // The first plot seeds the minimum; otherwise the initial 0 would win against every
        // positive balance. The minimum is kept even when no series was asked for.
        lowest_cents_ = plotted_ ? std::min(lowest_cents_, cents) : cents;
        plotted_ = true;
        if (series_ != nullptr) {
            series_->spins.push_back(x);
            series_->balances.push_back(balance);
        }
    }

    bool betting_cycle() {
        if (host_.can_I_bet()) {
            // Plotted before this cycle's stake is deducted. As spin_ starts at 1, the first point
            // lies at 0.
            plot(spin_ - 1, balance_);
            host_.focus_table();
            // The scan must come before placement, since it decides which groups or which section
            // the chips go on.
            if (scan_) {
                if (s_.dozens_and_columns) {
                    scan_dozens_and_columns();
                } else {
                    scan_sections();
                }
            }
            if (s_.dozens_and_columns) {
                place_group_stakes();
            } else {
                place_section_stake();
            }
        }
        if (s_.dozens_and_columns) {
            // Worked out again because the scan may have changed the steps since the last
            // settlement.
            bet_amount_ = money(step_stake());
        } else if (section_row() >= 0) {
            bet_amount_ = money(section_stake(section_row()));
        }
        // The stake leaves the balance here, so settlement adds the full return of a win and
        // nothing for a loss.
        balance_ = round2(balance_ - round2(bet_amount_));
        just_start_ = false;

        if (!host_.bet_time_closed()) {
            return false;
        }
        if (!host_.can_I_bet()) {
            return false;
        }
        spin_ += 1;
        result_ = host_.result_check(1);
        // Recorded at once, so the next scan finds this result already in the history and does not
        // append it on its first pass.
        numbers_.push_back(static_cast<std::uint8_t>(result_));
        return true;
    }

    ScanCall scan_call() const { return {s_.dozens_and_columns, s_.stake_us, s_.window, just_start_}; }

    void scan_dozens_and_columns() {
        // The absent groups come back as positions, 1-3 for dozens and 4-6 for columns, and become
        // the staked set until the next scan.
        indexes_ = watch(host_, scan_call(), numbers_);
        fit_steps();
        first_steps_ = false;
        scan_ = false;
    }

    void scan_sections() {
        // Only the first absent section is played. The watch returns only once some group is
        // absent, so the list has a front.
        index_ = watch(host_, scan_call(), numbers_).front();
        scan_ = false;
    }

    bool staked(int position) const {
        return std::find(indexes_.begin(), indexes_.end(), position) != indexes_.end();
    }

    // The steps for the groups the scan found absent.
    void fit_steps() {
        // On the first scan each absent group starts at step 1, and the others keep the 0 from
        // start-up.
        if (first_steps_) {
            for (int p : indexes_) {
                steps_[p - 1] = 1;
            }
            return;
        }
        // Dozens and columns are fitted separately: first is 1 for the dozens and 4 for the
        // columns.
        for (int first = 1; first <= kGroups; first += kOfAKind) {
            bool half_absent = false;
            for (int p = first; p < first + kOfAKind; ++p) {
                half_absent = half_absent || staked(p);
            }
            // With no absent group in this half, all three of its stakes are dropped, even those
            // in mid-progression.
            if (!half_absent) {
                for (int p = first; p < first + kOfAKind; ++p) {
                    steps_[p - 1] = 0;
                }
                continue;
            }
            bool was_staked = false;
            for (int p = first; p < first + kOfAKind && !was_staked; ++p) {
                was_staked = steps_[p - 1] > 0;
            }
            for (int p = first; p < first + kOfAKind; ++p) {
                // A half already in play keeps the progress of groups still absent. Dozen steps 3,
                // 0, 2 with dozens 1 and 2 absent become 3, 1, 0.
                if (was_staked) {
                    if (!staked(p)) {
                        steps_[p - 1] = 0;
                    } else if (steps_[p - 1] == 0) {
                        steps_[p - 1] = 1;
                    }
                } else if (staked(p)) {
                    steps_[p - 1] = 1;
                }
            }
        }
    }

    template <class Click>
    void for_each_chip(Number amount, Click&& click) {
        // Splits the amount into chips, then selects each chip before handing its count to the
        // callback, which makes the clicks. The buffer chips_ is reused from call to call.
        host_.best_combination(amount.value, &chips_);
        for (const auto& [chip, count] : chips_) {
            host_.click_at_base_unit(chip);
            click(count);
        }
    }

    void place_group_stakes() {
        for (int g : indexes_) {
            const bool dozen = g <= kOfAKind;
            const int first = dozen ? 0 : kOfAKind;
            // Position 5 is the second column: first is 3, so the entry is 5 - 1 - 3 = 1, which
            // reads steps_[4], and the spot clicked is 2.
            const Number amount = money(Number::whole(static_cast<double>(group_stake(first, g - 1 - first))));
            const int spot = dozen ? g : g - kOfAKind;
            for_each_chip(amount, [&](std::int64_t count) {
                for (std::int64_t k = 0; k < count; ++k) {
                    if (dozen) {
                        host_.click_on_twelve(spot);
                    } else {
                        host_.click_on_column(spot);
                    }
                }
            });
        }
    }

    void place_section_stake() {
        const int row = section_row();
        if (row < 0) {
            return;
        }
        const layout::Section& section = layout::kSections[row];
        // Set before the clicks on the wheel, which count on the section's length around its
        // centre.
        host_.adjust_length_section(section.wheel_length);
        const Number total = section_stake(row) * s_.base_unit;
        // The section stake covers all its numbers, so dividing by the size gives the amount for
        // one. For 24 units over 12 numbers at a base unit of 0.5, that is 12 / 12 = 1.
        const Number amount = round2(total / Number::whole(static_cast<double>(section.size)));
        for_each_chip(amount, [&](std::int64_t count) {
            for (std::int64_t k = 0; k < count; ++k) {
                host_.click_on_the_wheel(static_cast<int>(section.wheel_centre));
            }
            // A number kept apart from the wheel stretch gets the same chips by its own clicks; a
            // negative value means the section has none.
            if (section.single_number >= 0) {
                for (std::int64_t k = 0; k < count; ++k) {
                    host_.click_on_number(static_cast<int>(section.single_number));
                }
            }
        });
    }

    // -------------------------------------------------------- settlement
    bool new_high() {
        // Drawing level with the old high counts as a new one, so a recovery to exactly that
        // balance also resets the progression.
        if (!(balance_ >= high_)) {
            return false;
        }
        high_ = balance_;
        return true;
    }

    void settle() {
        if (s_.dozens_and_columns) {
            settle_groups();
        } else {
            settle_section();
        }
    }

    void settle_groups() {
        long long gross = 0;
        // Zero lies in no dozen or column, so it returns nothing. The return is worked out before
        // the steps move, because it depends on the steps that were staked.
        if (result_ >= 1 && result_ <= layout::kHighestNumber) {
            const int dozen = static_cast<int>(layout::dozen_of(result_));
            const int column = static_cast<int>(layout::column_of(result_));
            if (staked(dozen)) {
                gross += layout::kGroupReturn * group_stake(0, dozen - 1);
            }
            if (staked(kOfAKind + column)) {
                gross += layout::kGroupReturn * group_stake(kOfAKind, column - 1);
            }
        }
        balance_ = balance_ + money(Number::whole(static_cast<double>(gross)));

        if (new_high()) {
            std::fill(std::begin(steps_), std::end(steps_), 0);
            std::fill(std::begin(scales_), std::end(scales_), 1);
        } else {
            // Every running step advances first, then a staked group that was hit drops to 0.
            // Dozen steps 2, 0, 3 with the first dozen hit become 3, 0, 4 and then 0, 0, 4.
            for (long long& step : steps_) {
                step = step != 0 ? step + 1 : 0;
            }
            if (result_ >= 1 && result_ <= layout::kHighestNumber) {
                const int dozen = static_cast<int>(layout::dozen_of(result_));
                const int column = kOfAKind + static_cast<int>(layout::column_of(result_));
                if (staked(dozen)) {
                    steps_[dozen - 1] = 0;
                }
                if (staked(column)) {
                    steps_[column - 1] = 0;
                }
            }
            keep_within_tables();
        }
        // Group play scans again after every spin, won or lost.
        scan_ = true;
        bet_amount_ = money(step_stake());
    }

    void keep_within_tables() {
        const layout::Progression& limits = layout::kProgressions[s_.progression];
        if (limits.values == nullptr) {
            return;
        }
        for (int i = 0; i < kGroups; ++i) {
            if (steps_[i] == 0) {
                continue;
            }
            // One step past the end of the table sends all six groups to step 1 on the next scale.
            // Since this also resets the groups still to be checked, the scales rise at most once
            // per call and stay equal to each other.
            if (steps_[i] > limits.steps) {
                std::fill(std::begin(steps_), std::end(steps_), 1);
                for (long long& scale : scales_) {
                    scale += 1;
                }
            }
            if (scales_[i] > limits.scales) {
                std::fill(std::begin(steps_), std::end(steps_), 1);
                std::fill(std::begin(scales_), std::end(scales_), 1);
            }
        }
    }

    // Uses the same row numbers as section_row(), so the two can be compared directly. It expects
    // result_ to be a pocket number.
    int section_of_result() const { return kPocketGroups.section[static_cast<std::size_t>(result_)]; }

    void settle_section() {
        Number gross = Number::whole(0);
        const int row = section_row();
        if (row >= 0 && section_of_result() == row) {
            const double size = static_cast<double>(layout::kSections[row].size);
            const Number stake = section_stake(row);
            // The stake spans the whole section but only one number pays, hence the division by
            // the size.
            gross = gross + round2(Number::whole(static_cast<double>(layout::kNumberReturn)) * stake / Number::whole(size));
        }
        balance_ = balance_ + money(gross);

        if (new_high()) {
            step_ = 1;
            scale_ = 1;
            scan_ = true;
        } else {
            // Without a new high, a loss moves one step on and leaves scan_ unset, so the same
            // section is played again. A hit returns to step 1 but keeps the scale.
            step_ += 1;
            if (row >= 0 && section_of_result() == row) {
                step_ = 1;
                scan_ = true;
            }
            const layout::Progression& limits = layout::kProgressions[s_.progression];
            if (step_ != 1 && limits.values != nullptr) {
                // With 5 steps and 3 scales, a loss at step 5 of scale 3 gives step 6, then step 1
                // of scale 4, and the next check brings both back to 1.
                if (step_ > limits.steps) {
                    step_ = 1;
                    scale_ += 1;
                }
                if (scale_ > limits.scales) {
                    step_ = 1;
                    scale_ = 1;
                }
            }
        }
        if (row >= 0) {
            bet_amount_ = money(section_stake(row));
        }
    }

    // --------------------------------------------------------- end of run
    LiveRecord end_of_run() {
        // Plotted before lowest_cents_ is read, so the final balance counts towards the lowest.
        plot(spin_, balance_);
        LiveRecord record;
        record.balance = balance_;
        record.lowest_cents = lowest_cents_;
        // The order of the tests matters: the goal comes first, and a balance equal to the
        // starting one is a tie even when the next stake no longer fits. What remains stopped at
        // the table's maximum.
        if (balance_ >= initial_balance_ + goal_) {
            record.outcome = Outcome::won;
        } else if (balance_ < (initial_balance_ - max_loss_) + round2(bet_amount_) &&
                   !(balance_ == initial_balance_)) {
            record.outcome = Outcome::lost;
        } else if (balance_ == initial_balance_) {
            record.outcome = Outcome::tied;
        } else {
            record.outcome = Outcome::table_limit;
        }
        return record;
    }


    // Settings and host are held by reference and must outlive the run; series_ may be null.
    const LiveSettings& s_;
    LiveHost& host_;
    LiveSeries* series_;

    // bet_amount_ is the stake in money: deducted in each cycle and, after settlement, the next
    // stake that the loss check weighs.
    Number initial_balance_, high_, balance_, max_loss_, goal_, bet_amount_;
    double max_dozen_ = 0;
    bool scan_ = true, just_start_ = true, first_steps_ = true;
    long long spin_ = 1;
    long long step_ = 1, scale_ = 1;
    long long steps_[kGroups] = {};
    long long scales_[kGroups] = {};
    std::vector<int> indexes_;
    int index_ = 0;
    // The whole history of results, oldest first, which the scan reads and extends.
    std::vector<std::uint8_t> numbers_;
    std::vector<ChipCount> chips_;
    int result_ = 0;
    std::int64_t lowest_cents_ = 0;
    bool plotted_ = false;
};

}  // namespace

// Each call builds a fresh Run, so no progression or history carries over to the next.
LiveRecord play_live_run(const LiveSettings& settings, LiveHost& host, LiveSeries* series) {
    Run run(settings, host, series);
    return run.play();
}

}  // namespace qv::engine::native_live
