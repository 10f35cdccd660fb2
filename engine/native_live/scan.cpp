/*
 * Watches the results until at least one group has not come up within the last scan_times of them,
 * then returns the absent groups as 1-based positions. Each pass takes in a result, counts hits
 * per group over the window and checks for a group with none. The history belongs to the caller
 * and is extended in place, so it carries over from one watch to the next.
 */
#include "engine/native_live/scan.hpp"

#include <algorithm>
#include <array>

#include "engine/model/layout.hpp"
#include "engine/native_live/pocket_groups.hpp"

namespace qv::engine::native_live {

namespace {

constexpr int kMostGroups = static_cast<int>(layout::kTableGroups);


class Watch {
public:
    Watch(LiveHost& host, const ScanCall& call, std::vector<std::uint8_t>& numbers)
        : host_(host),
          dc_(call.dozens_and_columns),
          stake_us_(call.stake_us),
          scan_times_(call.scan_times),
          just_start_(call.just_start),
          numbers_(numbers),
          groups_(call.dozens_and_columns ? kMostGroups : static_cast<int>(layout::kGroupsOfAKind)) {}

    std::vector<int> run() {
        host_.save_last_results();
        for (;;) {
            if (pass()) {
                std::vector<int> absent;
                for (int k = 0; k < groups_; ++k) {
                    if (hits_[static_cast<std::size_t>(k)] == 0) {
                        absent.push_back(k + 1);
                    }
                }
                return absent;
            }
            // The answer is not used here; the pass that follows decides by its own readings.
            host_.bet_time_closed();
            second_start_ = false;
        }
    }

private:
    bool pass() {
        host_.can_I_bet();
        const bool difference = host_.is_there_a_difference();
        if (stake_us_ && difference) {
            host_.save_last_results();
        }
        if (just_start_ && !stake_us_) {
            initial_reading();
        } else if (just_start_) {
            numbers_.push_back(newest());
            follow_window();
            just_start_ = false;
        } else if (stake_us_) {
            // Without a change on the display there is no new result, and reading it again would
            // enter the same spin twice.
            if (!difference) {
                return false;
            }
            read_and_follow();
        } else {
            read_and_follow();
        }
        return check();
    }

    void initial_reading() {
        // Position 1 is the newest, so the readings arrive newest first and are reversed
        // afterwards: 5, 12, 0 is stored as 0, 12, 5. The history must be empty before this, as
        // the reversal covers all of it.
        for (long long i = 1; i <= scan_times_; ++i) {
            const auto result = static_cast<std::uint8_t>(host_.result_check(i));
            numbers_.push_back(result);
            count(result);
        }
        just_start_ = false;
        std::reverse(numbers_.begin(), numbers_.end());
    }

    void read_and_follow() {
        const std::uint8_t result = newest();
        // On a watch's first pass the caller has already recorded the newest result; only later
        // passes append it.
        if (!second_start_) {
            numbers_.push_back(result);
        }
        follow_window();
    }

    std::uint8_t newest() { return static_cast<std::uint8_t>(host_.result_check(1)); }

    long long length() const { return static_cast<long long>(numbers_.size()); }

    void follow_window() {
        // A window of nothing but zeros would leave every dozen and column absent, so it doubles,
        // say from 6 to 12, until it holds another number or outgrows the history. It must start
        // at 1 or more, since 0 would double to 0 forever.
        while (window_is_zero_run()) {
            scan_times_ += scan_times_;
        }
        const long long from = std::max(0LL, length() - scan_times_);
        for (long long i = from; i < length(); ++i) {
            count(numbers_[static_cast<std::size_t>(i)]);
        }
    }

    bool window_is_zero_run() const {
        if (length() < scan_times_) {
            return false;
        }
        return std::all_of(numbers_.end() - scan_times_, numbers_.end(), [](std::uint8_t n) { return n == 0; });
    }

    void count(std::uint8_t result) {
        // A value that is no pocket hits no group, though it still takes up a place in the window.
        if (result >= layout::kPockets) {
            return;
        }
        if (dc_) {
            for (signed char g : kPocketGroups.table[result]) {
                if (g >= 0) {
                    ++hits_[static_cast<std::size_t>(g)];
                }
            }
        } else {
            ++hits_[static_cast<std::size_t>(kPocketGroups.section[result])];
        }
    }

    bool check() {
        if (length() < scan_times_) {
            gesture();
            return false;
        }
        // Only the first groups_ counters are in use; section play leaves the rest at 0, and they
        // must not pass for absent groups.
        if (std::find(hits_.begin(), hits_.begin() + groups_, 0) != hits_.begin() + groups_) {
            return true;
        }
        // The next pass counts its whole window afresh, so old hits must not remain.
        hits_.fill(0);
        gesture();
        return false;
    }

    void gesture() {
        if (stake_us_) {
            return;
        }
        // Clicks the smallest chip onto black and then clicks undo, in that order, between passes
        // that found nothing.
        host_.click_at_base_unit(host_.smallest_chip());
        host_.click_on_black();
        host_.click_at_undo();
    }

    LiveHost& host_;
    const bool dc_;
    const bool stake_us_;
    // A copy of the caller's window, so doubling it lasts for this watch only.
    long long scan_times_;
    bool just_start_;
    bool second_start_ = true;
    std::vector<std::uint8_t>& numbers_;
    const int groups_;
    std::array<long long, kMostGroups> hits_{};
};

}  // namespace

std::vector<int> watch(LiveHost& host, const ScanCall& call, std::vector<std::uint8_t>& numbers) {
    Watch w(host, call, numbers);
    return w.run();
}

}  // namespace qv::engine::native_live
