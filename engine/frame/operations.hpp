// The engine's 19 operations: their bodies, and the way one operation reaches
// another or a module-level name while it runs.
//
// Every use of a module-level name goes through the module's namespace at
// that moment (then the builtins). When the name still holds the engine's own
// operation, call_op runs the body directly, with the same traceback entry as
// a call through the interpreter; otherwise it calls whatever is bound there.
#pragma once

#include <initializer_list>

#include "call_form.hpp"
#include "names.hpp"
#include "pyops.hpp"

namespace qv::engine {

enum class Op {
    read_data_from_file,
    process_data,
    get_section,
    get_dozen,
    get_column,
    get_missing_dozens,
    get_missing_columns,
    scan_n_numbers_DC,
    scan_n_sections,
    bet_amount_per_dozens,
    bet_amount_per_columns,
    bet_amount_per_section,
    bet_amount_per_step,
    profit_brut,
    profit_brut_S,
    Quorvex_Strategy,
    Quorvex_Simulator,
    Quorvex_Percentage,
    Quorvex_Optimal_Base_Unit,
    count
};

// Bodies. Single-form operations take their one argument; the others take
// their arguments in parameter order.
Ref read_data_from_file(PyObject* file_path);
Ref process_data(PyObject* data);
Ref get_section(PyObject* result);
Ref get_dozen(PyObject* result);
Ref get_column(PyObject* result);
Ref get_missing_dozens(Args a);
Ref get_missing_columns(Args a);
Ref scan_n_numbers_DC(Args a);
Ref scan_n_sections(Args a);
Ref bet_amount_per_dozens(Args a);
Ref bet_amount_per_columns(Args a);
Ref bet_amount_per_section(Args a);
Ref bet_amount_per_step(Args a);
Ref profit_brut(Args a);
Ref profit_brut_S(Args a);
Ref Quorvex_Strategy(Args a);
Ref Quorvex_Simulator(Args a);
Ref Quorvex_Percentage(Args a);
Ref Quorvex_Optimal_Base_Unit(Args a);

// The loaded module object (borrowed), or null when the module isn't loaded.
PyObject* module() noexcept;

// A module-level name, resolved now.
Ref global(const Name& name);

// The engine's own function object for `op`, as bound at load (borrowed).
PyObject* own(Op op) noexcept;
const Signature& signature(Op op) noexcept;

// Calls the operation bound under `op`'s name now, with positional arguments.
Ref call_op(Op op, std::initializer_list<PyObject*> args);

// Whether `op`'s name holds the engine's own operation now (raises the
// NameError of a name that is bound nowhere, as call_op would).
bool bound_to_own(Op op);

// The namespace's module `module_name`, then its attribute `attr`, both
// looked up now (Rulvanta.click_at, time.sleep, ...).
Ref module_attr(const Name& module_name, const Name& attr);

// Rulvanta's operation `op`, looked up now (Rulvanta may rebind either the
// module or its attribute between two calls).
Ref host(const Name& op);

// time.sleep(seconds), looked up now.
void sleep_for(PyObject* seconds);

}  // namespace qv::engine
