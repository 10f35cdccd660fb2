// The engine's 19 operations: their table and bodies, and the way one operation reaches
// another or a module-level name while it runs.
//
// Every use of a module-level name goes through the module's namespace at
// that moment (then the builtins). When the name still holds the engine's own
// operation, call_op runs the body directly, with the same traceback entry as
// a call through the interpreter; otherwise it calls whatever is bound there.
#pragma once

#include "engine/frame/looked_up_names.hpp"
#include "pylayer/call_form.hpp"
#include "pylayer/names.hpp"
#include "pylayer/op_table.hpp"
#include "pylayer/pyops.hpp"

namespace qv::engine {

// The operation table: ROW(name, call form, doc, parameters...), in the order
// in which the execution step binds them (see pylayer/op_table.hpp).
#define QV_ENGINE_OPERATIONS(ROW)                                                                                   \
    ROW(read_data_from_file, single, nullptr, file_path)                                                           \
    ROW(process_data, single, nullptr, data)                                                                       \
    ROW(get_section, single, nullptr, result)                                                                      \
    ROW(get_dozen, single, nullptr, result)                                                                        \
    ROW(get_column, single, nullptr, result)                                                                       \
    ROW(get_missing_dozens, fixed, nullptr, results, n)                                                            \
    ROW(get_missing_columns, fixed, nullptr, results, n)                                                           \
    ROW(scan_n_numbers_DC, fixed, nullptr, casino, table, currency, balance, initial_balance, version, scan_times, \
        just_start, numbers, steps, scales, first_steps)                                                           \
    ROW(scan_n_sections, fixed, nullptr, casino, table, currency, balance, initial_balance, version, scan_times,   \
        just_start, numbers)                                                                                       \
    ROW(bet_amount_per_dozens, fixed, nullptr, prog_option, steps, scales)                                         \
    ROW(bet_amount_per_columns, fixed, nullptr, prog_option, steps, scales)                                        \
    ROW(bet_amount_per_section, fixed, nullptr, prog_option, step, scale, section)                                 \
    ROW(bet_amount_per_step, fixed, nullptr, prog_option, steps, scales)                                           \
    ROW(profit_brut, fixed, nullptr, result, prog_option, steps, scales, indexes)                                  \
    ROW(profit_brut_S, fixed, nullptr, result, prog_option, step, scale, index)                                    \
    ROW(Quorvex_Strategy, fixed, nullptr, casino, table, currency, base_unit, initial_balance, goal, max_loss,     \
        number, to_addr, version, liveStats)                                                                       \
    ROW(Quorvex_Simulator, fixed, nullptr, base_unit, initial_balance, goal, max_loss)                             \
    ROW(Quorvex_Percentage, fixed, nullptr, base_unit, initial_balance, goal, max_loss)                            \
    ROW(Quorvex_Optimal_Base_Unit, fixed, nullptr, casino, table, currency, initial_balance, goal, max_loss)

// The names are those of Rulvanta's interface and stay as they are, even
// where they mislead: `number` of Quorvex_Strategy is its settings list (or 0
// for the settings file), `liveStats` whether the statistics window is
// shown, `first_steps` of scan_n_numbers_DC whether every absent group starts at
// step 1 (the run's first stake) instead of the steps carrying on.

QV_DECLARE_OPERATIONS(QV_ENGINE_OPERATIONS)

// The loaded module object (borrowed), or null when the module isn't loaded.
PyObject* module() noexcept;

// A module-level name, resolved now.
Ref global(const Name& name);

// The engine's own function object for `op`, as bound at load (borrowed).
PyObject* own(Op op) noexcept;
const Signature& signature(Op op) noexcept;
// The namespace key of `op`: its name.
const Name& op_name(Op op) noexcept;

// Calls the operation bound under `op`'s name now, with positional arguments.
Ref call_op(Op op, std::span<PyObject* const> args);
template <std::size_t N>
Ref call_op(Op op, Args<N> args) {
    check_arg_count<N>();
    return call_op(op, std::span<PyObject* const>(args, N));
}

// Whether `op`'s name holds the engine's own operation now (raises the
// NameError of a name that is bound nowhere, as call_op would).
bool bound_to_own(Op op);

// Runs `op`'s own body on positional arguments, with the traceback entry of a
// call through the interpreter, without looking its name up: for a caller
// that has just seen bound_to_own(op) hold and knows that no other code ran
// since. Arguments that are not as many as `op` takes are refused as a
// call of the engine's own function object refuses them.
Ref run_own(Op op, std::span<PyObject* const> args);
template <std::size_t N>
Ref run_own(Op op, Args<N> args) {
    check_arg_count<N>();
    return run_own(op, std::span<PyObject* const>(args, N));
}

// The namespace's module `module_name`, then its attribute `attr`, both
// looked up now (Rulvanta.click_at, time.sleep, ...).
Ref module_attr(const Name& module_name, const Name& attr);

// Rulvanta's operation `op`, looked up now (Rulvanta may rebind either the
// module or its attribute between two calls).
Ref host(const Name& op);

// time.sleep(seconds), looked up now.
void sleep_for(PyObject* seconds);

}  // namespace qv::engine
