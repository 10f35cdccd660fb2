/*
 * Reads a Python RunSettings object, field by field, into the Combination the native player runs
 * on. read_shared_rules comes first and takes the rules common to all combinations from the table
 * rules module; its result is then passed to read_combination, which joins it with the settings.
 * The small converters in between check type and range and raise a Python error through refuse or
 * raise_format, so a Combination is returned only when every field has passed. All of it works on
 * Python objects and needs the interpreter lock.
 */
#include "lab_player/combination.hpp"

#include <cmath>

#include "engine/model/layout.hpp"
#include "engine/sizing/native_run.hpp"
#include "facts/strategy_options.hpp"
#include "lab_player/looked_up_names.hpp"
#include "pylayer/pyops.hpp"

namespace qv::lab {

namespace {

using engine::native_live::Number;

// The largest amount a native run takes, where every cent of it and of its
// stakes is held exactly.
constexpr double kMostAmount = engine::sizing::kRoundFastLimit;
// Fits in an int, which lets small_int narrow its result after checking against it.
constexpr long long kMostCount = 1'000'000'000LL;

// Never returns; amount_of and progression_of rely on this, as they end in a call to it with no
// return value.
[[noreturn]] void refuse(PyObject* type, const Name& field, const char* accepts, PyObject* value) {
    raise_format(type, "play_chunk: RunSettings.%s must be %s, not %R", field.text(), accepts, value);
}

// The value as the engine takes a money amount (an int when whole). Only
// plain ints and floats: a subclass's own arithmetic would be the engine's.
Number amount_of(PyObject* value, const Name& field) {
    constexpr const char* kAccepts = "an int or a float of at most 10**13 in size";
    // The exact check also turns away True and False, since bool is a subclass of int.
    if (PyLong_CheckExact(value)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
        // -1 is both a legal value and the failure mark, so only a pending Python error tells them
        // apart. An int too large for 64 bits sets `overflow` instead and is refused below.
        if (v == -1 && PyErr_Occurred() != nullptr) {
            throw_error();
        }
        if (overflow != 0 || std::fabs(static_cast<double>(v)) > kMostAmount) {
            refuse(PyExc_ValueError, field, kAccepts, value);
        }
        return Number::whole(static_cast<double>(v));
    }
    if (PyFloat_CheckExact(value)) {
        const double d = PyFloat_AS_DOUBLE(value);
        // NaN compares false with any limit, so it has to be caught by isfinite.
        if (!std::isfinite(d) || std::fabs(d) > kMostAmount) {
            refuse(PyExc_ValueError, field, kAccepts, value);
        }
        // A float without a fraction becomes a whole number, so 5.0 and 5 are held alike, while
        // 2.5 stays real.
        return std::floor(d) == d ? Number::whole(d) : Number::real(d);
    }
    refuse(PyExc_TypeError, field, kAccepts, value);
}

// The table's whole cents of an amount it is configured with.
std::int64_t table_cents(Number amount, PyObject* value, const Name& field) {
    if (amount.is_int) {
        // Cannot overflow: amount_of has already limited the value to 10**13, which makes at most
        // 10**15 cents.
        return static_cast<std::int64_t>(amount.value) * 100;
    }
    // The product is seldom exact in binary, so it is rounded and the distance is checked. 0.29 *
    // 100 comes out just under 29 and is taken as 29 cents; 0.125 gives 12.5, half a cent from the
    // nearest whole number, and is refused.
    const double cents = std::nearbyint(amount.value * 100);
    if (std::fabs(amount.value * 100 - cents) > 1e-6 * std::max(1.0, std::fabs(amount.value))) {
        refuse(PyExc_ValueError, field, "a whole number of cents", value);
    }
    return static_cast<std::int64_t>(cents);
}

// Both ends of the range are allowed: `least` is 1 for a field that must be positive and 0 where
// none is a valid count.
long long whole_of(PyObject* value, const Name& field, long long least) {
    if (!PyLong_CheckExact(value)) {
        refuse(PyExc_TypeError, field, "an int", value);
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (v == -1 && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    if (overflow != 0 || v < least || v > kMostCount) {
        raise_format(PyExc_ValueError, "play_chunk: RunSettings.%s must be an int from %lld to %lld, not %R",
                     field.text(), least, kMostCount, value);
    }
    return v;
}

// An int is taken too, which in this range can only be 0.
double chance_of(PyObject* value, const Name& field) {
    if (!(PyFloat_CheckExact(value) || PyLong_CheckExact(value))) {
        refuse(PyExc_TypeError, field, "a float", value);
    }
    const double d = PyFloat_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(d >= 0.0 && d < 1.0)) {
        refuse(PyExc_ValueError, field, "a chance from 0 up to (not including) 1", value);
    }
    return d;
}

// A different str gives false and no error, so callers treat every other text as the second case.
bool text_is(PyObject* value, const Name& field, const char* text) {
    if (!PyUnicode_CheckExact(value)) {
        refuse(PyExc_TypeError, field, "a str", value);
    }
    return PyUnicode_CompareWithASCIIString(value, text) == 0;
}

// The result is an index into kProgressions, not a value of its own, so it is only meaningful with
// that table in its present order. The match is exact, including case.
int progression_of(PyObject* value) {
    if (!PyUnicode_CheckExact(value)) {
        refuse(PyExc_TypeError, kProg, "a str", value);
    }
    for (int i = 0; i < static_cast<int>(std::size(engine::layout::kProgressions)); ++i) {
        if (PyUnicode_CompareWithASCIIString(value, engine::layout::kProgressions[i].option.text()) == 0) {
            return i;
        }
    }
    refuse(PyExc_ValueError, kProg, "one of the strategy's progressions", value);
}

// Unlike whole_of, this takes subclasses of int as well, since it reads constants of the rules
// module and not a run's settings. A value that is no int becomes -1 and is refused with the same
// message as a negative count.
int small_int(PyObject* value, const char* what) {
    int overflow = 0;
    const long long v = PyLong_Check(value) ? PyLong_AsLongLongAndOverflow(value, &overflow) : -1;
    if (v == -1 && PyErr_Occurred() != nullptr) {
        throw_error();
    }
    if (!PyLong_Check(value) || overflow != 0 || v < 0 || v > kMostCount) {
        raise_format(PyExc_ValueError, "play_chunk: quorvex_tools.table_rules.%s holds %R, not a count", what, value);
    }
    return static_cast<int>(v);
}

}  // namespace

SharedTableRules read_shared_rules() {
    SharedTableRules shared;
    Ref rules = import_module(kTableRulesModule);
    Ref max_bets = get_attr(rules.get(), kDefaultMaxBets);
    // The tuple owns the limits that `max_bets` points to. The pointers stay valid only while
    // `held` lives, so the two must travel together.
    shared.held = Ref::checked(PySequence_Tuple(max_bets.get()));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(shared.held.get()); ++i) {
        shared.max_bets.push_back(PyTuple_GET_ITEM(shared.held.get(), i));
    }
    Ref history = get_attr(rules.get(), kHistory);
    shared.history = small_int(history.get(), "HISTORY");
    Ref display = get_attr(rules.get(), kDisplayLength);
    shared.display_length = small_int(display.get(), "DISPLAY_LENGTH");
    Ref entries = get_attr(rules.get(), kMaxEntry);
    Ref factors = get_attr(rules.get(), kReturnFactor);
    // The order must follow SpotKind: `k` is the index under which each entry and factor is
    // stored, and read_combination later looks up the dozen's entry by its SpotKind number.
    const Name* kinds[engine::native_table::kSpotKinds] = {&kNumberSpot, &kDozenSpot, &kColumnSpot, &kBlackSpot};
    for (int k = 0; k < engine::native_table::kSpotKinds; ++k) {
        Ref entry = Ref::checked(PyObject_GetItem(entries.get(), kinds[k]->get()));
        shared.max_entry[k] = small_int(entry.get(), "MAX_ENTRY");
        Ref factor = Ref::checked(PyObject_GetItem(factors.get(), kinds[k]->get()));
        shared.return_factor[k] = small_int(factor.get(), "RETURN_FACTOR");
    }

    // The wheel: every pocket once.
    Ref wheel = get_attr(rules.get(), kWheelOrder);
    Ref pockets = Ref::checked(PySequence_Tuple(wheel.get()));
    std::array<bool, engine::native_table::kPockets> seen{};
    if (PyTuple_GET_SIZE(pockets.get()) != engine::native_table::kPockets) {
        raise(PyExc_ValueError, "play_chunk: quorvex_tools.table_rules.WHEEL_ORDER must hold the 37 pockets");
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const int pocket = small_int(PyTuple_GET_ITEM(pockets.get(), static_cast<Py_ssize_t>(i)), "WHEEL_ORDER");
        // The range is tested first because `pocket` then indexes `seen`. With the length already
        // checked, no repeats and no number out of range mean that each pocket occurs exactly
        // once.
        if (pocket >= engine::native_table::kPockets || seen[static_cast<std::size_t>(pocket)]) {
            raise(PyExc_ValueError, "play_chunk: quorvex_tools.table_rules.WHEEL_ORDER must hold the 37 pockets");
        }
        seen[static_cast<std::size_t>(pocket)] = true;
        shared.wheel_order[i] = pocket;
    }
    // Black: the numbers 1-36 that are not red.
    Ref red = get_attr(rules.get(), kRed);
    // Starts at 1, so the entry for 0 keeps its initial false and zero is not black.
    for (long n = 1; n < engine::native_table::kPockets; ++n) {
        Ref number = py_int(n);
        shared.black[static_cast<std::size_t>(n)] = !contains(red.get(), number.get());
    }
    return shared;
}

Combination read_combination(PyObject* settings, const SharedTableRules& shared) {
    using engine::native_table::SpotKind;
    Combination c;
    // Returns an owning Ref. Each field stays in a named variable because the converters and the
    // error messages use the bare pointer.
    auto field = [&](const Name& name) { return get_attr(settings, name); };

    Ref type = field(kType);
    c.live.dozens_and_columns = text_is(type.get(), kType, facts::kDozensAndColumns.value);
    Ref prog = field(kProg);
    c.live.progression = progression_of(prog.get());
    Ref window = field(kWindow);
    c.live.window = whole_of(window.get(), kWindow, 1);
    Ref casino = field(kCasino);
    c.live.stake_us = text_is(casino.get(), kCasino, "Stake_us");

    Ref base_unit = field(kBaseUnit);
    c.live.base_unit = amount_of(base_unit.get(), kBaseUnit);
    // amount_of allows zero and negative amounts, so the sign is checked here.
    if (!(c.live.base_unit.value > 0)) {
        refuse(PyExc_ValueError, kBaseUnit, "an amount above 0", base_unit.get());
    }
    Ref balance = field(kBalance);
    c.live.balance = amount_of(balance.get(), kBalance);
    Ref goal = field(kGoal);
    c.live.goal = amount_of(goal.get(), kGoal);
    Ref max_loss = field(kMaxLoss);
    c.live.max_loss = amount_of(max_loss.get(), kMaxLoss);

    auto& rules = c.rules;
    // The table counts in cents, so a balance with a fraction of a cent is refused here; goal and
    // maximum loss go to the engine as amounts and are not held to that.
    rules.balance_cents = table_cents(c.live.balance, balance.get(), kBalance);
    Ref chips = field(kChips);
    Ref items = Ref::checked(PySequence_Tuple(chips.get()));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
        PyObject* chip = PyTuple_GET_ITEM(items.get(), i);
        const std::int64_t cents = table_cents(amount_of(chip, kChips), chip, kChips);
        if (cents <= 0) {
            refuse(PyExc_ValueError, kChips, "chip values above 0", chip);
        }
        rules.chip_cents.push_back(cents);
    }
    // Checked before the splitter is built from this list at the end.
    if (rules.chip_cents.empty()) {
        refuse(PyExc_ValueError, kChips, "at least one chip value", chips.get());
    }

    Ref max_dozen = field(kMaxDozen);
    const Number dozen_limit = amount_of(max_dozen.get(), kMaxDozen);
    c.max_dozen = dozen_limit.value;
    const auto dozen_entry = static_cast<std::size_t>(shared.max_entry[static_cast<int>(SpotKind::dozen)]);
    for (std::size_t i = 0; i < shared.max_bets.size(); ++i) {
        PyObject* limit = shared.max_bets[i];
        // The setting replaces the shared limit at the dozen's entry only. With shared limits of
        // 5, 10 and 15, the dozen at entry 1 and a setting of 8, the table gets 500, 800 and 1500
        // cents.
        rules.max_bet_cents.push_back(i == dozen_entry ? table_cents(dozen_limit, max_dozen.get(), kMaxDozen)
                                                       : table_cents(amount_of(limit, kMaxDozen), limit, kMaxDozen));
    }
    // Without this the loop would never meet the dozen's entry, and the setting would be dropped
    // silently.
    if (dozen_entry >= rules.max_bet_cents.size()) {
        raise(PyExc_ValueError, "play_chunk: quorvex_tools.table_rules.DEFAULT_MAX_BETS has no entry for a dozen");
    }
    std::copy(std::begin(shared.max_entry), std::end(shared.max_entry), std::begin(rules.max_entry));
    std::copy(std::begin(shared.return_factor), std::end(shared.return_factor), std::begin(rules.return_factor));
    rules.wheel_order = shared.wheel_order;
    rules.black = shared.black;
    rules.history = shared.history;
    rules.display_length = shared.display_length;

    Ref gate = field(kGateMiss);
    rules.gate_miss = chance_of(gate.get(), kGateMiss);
    Ref close = field(kCloseMiss);
    rules.close_miss = chance_of(close.get(), kCloseMiss);
    Ref light = field(kLightPolls);
    rules.light_polls = whole_of(light.get(), kLightPolls, 0);
    Ref spins = field(kMaxSpins);
    // None is stored as 0, which cannot be mistaken for a given limit, since those start at 1.
    rules.max_spins = spins.get() == Py_None ? 0 : whole_of(spins.get(), kMaxSpins, 1);

    // Made last, from the complete chip list, and held by a shared pointer: play_run hands the
    // same splitter to the table of each run, so it is not rebuilt per seed.
    c.splitter = std::make_shared<engine::native_table::ChipSplitter>(rules.chip_cents);
    return c;
}

}  // namespace qv::lab
