// The native table as the host of a live run.
#pragma once

#include "engine/native_live/live_host.hpp"
#include "engine/native_table/table.hpp"
#include "engine/sizing/native_run.hpp"

namespace qv::engine::native_live {

// Forwards a live run's calls to one Table held by reference, which must therefore outlive the
// host. Focusing and spoken messages have nothing to act on here and do nothing.
class TableHost final : public LiveHost {
public:
    // `max_dozen` is the maximum on a dozen as the run reads it from the
    // table's list of maximum stakes.
    TableHost(native_table::Table& table, double max_dozen) : table_(table), max_dozen_(max_dozen) {}

    bool can_I_bet() override { return table_.can_bet(); }
    void focus_table() override {}
    // A true answer means the spin has already been played: the new result is in the history and
    // the layout is empty. SpinLimitReached passes through here to the run.
    bool bet_time_closed() override { return table_.close_betting(); }
    void save_last_results() override { table_.save_last_results(); }
    // True once a spin has been played since the last save_last_results(), and false before the
    // first save.
    bool is_there_a_difference() override { return table_.is_there_a_difference(); }
    int result_check(long long position) override { return table_.result_at(position); }
    bool is_light() override { return table_.is_light(); }
    void mute() override { table_.mute(); }
    void speak_message() override {}

    double max_dozen() override { return max_dozen_; }
    std::int64_t smallest_chip() override { return table_.smallest_chip(); }
    // The amount is turned into whole cents first, since the splitter works in integers. An amount
    // the chips cannot make up leaves as a TableRefusal.
    void best_combination(double amount, std::vector<ChipCount>* chips) override {
        table_.combination(sizing::whole_cents(amount), chips);
    }
    void click_at_base_unit(std::int64_t chip) override { table_.select_chip(chip); }
    void click_on_twelve(int dozen) override { table_.place({native_table::SpotKind::dozen, dozen}); }
    void click_on_column(int column) override { table_.place({native_table::SpotKind::column, column}); }
    void adjust_length_section(long long length) override { table_.set_section_length(length); }
    // Needs adjust_length_section() first, or the table refuses.
    void click_on_the_wheel(int centre) override { table_.click_on_the_wheel(centre); }
    void click_on_number(int number) override { table_.place({native_table::SpotKind::number, number}); }
    void click_on_black() override { table_.place({native_table::SpotKind::black, 0}); }
    void click_at_undo() override { table_.undo(); }

private:
    native_table::Table& table_;
    double max_dozen_;
};

}  // namespace qv::engine::native_live
