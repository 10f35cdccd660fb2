// What a live run asks of its table, as the strategy's decisions see it: the
// betting window, the result display, the light, the table's maximum on a
// dozen, the chips and the clicks. The decisions of engine/native_live/ are
// written against this interface; the native table is one host of it
// (table_host.hpp). A host reports a refusal or the end of the run by
// throwing; the run does not catch it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace qv::engine::native_live {

// One entry of the host's best combination: a chip (as the host names it)
// and how many of it.
using ChipCount = std::pair<std::int64_t, std::int64_t>;

class LiveHost {
public:
    virtual ~LiveHost() = default;

    virtual bool can_I_bet() = 0;
    // The two clicks at the centre of the screen that bring the table's
    // window to the front.
    virtual void focus_table() = 0;
    virtual bool bet_time_closed() = 0;
    virtual void save_last_results() = 0;
    virtual bool is_there_a_difference() = 0;
    // The result at `position` of the display, 1 the newest.
    virtual int result_check(long long position) = 0;
    virtual bool is_light() = 0;
    virtual void mute() = 0;
    virtual void speak_message() = 0;

    // max_bets()[5], the table's maximum on a dozen or a column, as a money
    // value the run compares its stake with.
    virtual double max_dozen() = 0;
    // min(get_base_units()): the smallest chip of the tray.
    virtual std::int64_t smallest_chip() = 0;
    // find_best_combination(amount): the chips that make up `amount`, in
    // the order they are to be clicked.
    virtual void best_combination(double amount, std::vector<ChipCount>* chips) = 0;
    virtual void click_at_base_unit(std::int64_t chip) = 0;
    virtual void click_on_twelve(int dozen) = 0;
    virtual void click_on_column(int column) = 0;
    virtual void adjust_length_section(long long length) = 0;
    virtual void click_on_the_wheel(int centre) = 0;
    virtual void click_on_number(int number) = 0;
    virtual void click_on_black() = 0;
    virtual void click_at_undo() = 0;
};

}  // namespace qv::engine::native_live
