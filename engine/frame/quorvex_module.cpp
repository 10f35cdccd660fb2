// The engine module: its entry point, its namespace and its operation table.
#include <array>

#include "module_frame.hpp"
#include "operations.hpp"
#include "screen.hpp"

namespace qv::engine {

namespace {


struct OpEntry {
    Signature sig;
    FixedBody fixed;    // null for the Single form
    SingleBody single;  // null for the Fixed form
};

constexpr const char* kModule = "Quorvex";

// In the order in which the execution step binds them.
const std::array<OpEntry, static_cast<std::size_t>(Op::count)> kOps = {{
    {{kModule, "read_data_from_file", {"file_path"}}, nullptr, &read_data_from_file},
    {{kModule, "process_data", {"data"}}, nullptr, &process_data},
    {{kModule, "get_section", {"result"}}, nullptr, &get_section},
    {{kModule, "get_dozen", {"result"}}, nullptr, &get_dozen},
    {{kModule, "get_column", {"result"}}, nullptr, &get_column},
    {{kModule, "get_missing_dozens", {"results", "n"}}, &get_missing_dozens, nullptr},
    {{kModule, "get_missing_columns", {"results", "n"}}, &get_missing_columns, nullptr},
    {{kModule,
      "scan_n_numbers_DC",
      {"casino", "table", "currency", "balance", "initial_balance", "version", "scan_times", "just_start",
       "numbers", "steps", "scales", "first_steps"}},
     &scan_n_numbers_DC,
     nullptr},
    {{kModule,
      "scan_n_sections",
      {"casino", "table", "currency", "balance", "initial_balance", "version", "scan_times", "just_start",
       "numbers"}},
     &scan_n_sections,
     nullptr},
    {{kModule, "bet_amount_per_dozens", {"prog_option", "steps", "scales"}}, &bet_amount_per_dozens, nullptr},
    {{kModule, "bet_amount_per_columns", {"prog_option", "steps", "scales"}}, &bet_amount_per_columns, nullptr},
    {{kModule, "bet_amount_per_section", {"prog_option", "step", "scale", "section"}},
     &bet_amount_per_section,
     nullptr},
    {{kModule, "bet_amount_per_step", {"prog_option", "steps", "scales"}}, &bet_amount_per_step, nullptr},
    {{kModule, "profit_brut", {"result", "prog_option", "steps", "scales", "indexes"}}, &profit_brut, nullptr},
    {{kModule, "profit_brut_S", {"result", "prog_option", "step", "scale", "index"}}, &profit_brut_S, nullptr},
    {{kModule,
      "Quorvex_Strategy",
      {"casino", "table", "currency", "base_unit", "initial_balance", "goal", "max_loss", "number", "to_addr",
       "version", "liveStats"}},
     &Quorvex_Strategy,
     nullptr},
    {{kModule, "Quorvex_Simulator", {"base_unit", "initial_balance", "goal", "max_loss"}},
     &Quorvex_Simulator,
     nullptr},
    {{kModule, "Quorvex_Percentage", {"base_unit", "initial_balance", "goal", "max_loss"}},
     &Quorvex_Percentage,
     nullptr},
    {{kModule,
      "Quorvex_Optimal_Base_Unit",
      {"casino", "table", "currency", "initial_balance", "goal", "max_loss"}},
     &Quorvex_Optimal_Base_Unit,
     nullptr},
}};

const OpEntry& entry(Op op) { return kOps[static_cast<std::size_t>(op)]; }

// The namespace keys of the operations: their names.
template <std::size_t... I>
std::array<Name, sizeof...(I)> make_op_names(std::index_sequence<I...>) {
    return {Name(kOps[I].sig.name)...};
}
const std::array<Name, static_cast<std::size_t>(Op::count)> kOpNames =
    make_op_names(std::make_index_sequence<static_cast<std::size_t>(Op::count)>{});

template <std::size_t I>
PyObject* fixed_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
    return run_fixed(kOps[I].sig, args, kwargs, kOps[I].fixed);
}

template <std::size_t I>
PyObject* single_entry(PyObject*, PyObject* arg) noexcept {
    return run_single(kOps[I].sig, arg, kOps[I].single);
}

template <std::size_t I>
constexpr PyMethodDef method_def() {
    if constexpr (I < 5) {
        return {nullptr, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&single_entry<I>)), METH_O,
                nullptr};
    } else {
        return {nullptr, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fixed_entry<I>)),
                METH_VARARGS | METH_KEYWORDS, nullptr};
    }
}

template <std::size_t... I>
std::array<PyMethodDef, sizeof...(I)> make_method_defs(std::index_sequence<I...>) {
    return {method_def<I>()...};
}

// The interpreter keeps pointers into these for the life of the functions.
std::array<PyMethodDef, static_cast<std::size_t>(Op::count)> method_defs =
    make_method_defs(std::make_index_sequence<static_cast<std::size_t>(Op::count)>{});

// Strong references to the function objects made at load, so that identity
// with what the namespace holds later means "still the engine's own".
std::array<PyObject*, static_cast<std::size_t>(Op::count)> own_functions{};

void populate(PyObject* module);

ModuleFrame frame("Quorvex", "init Quorvex", &populate);

void populate(PyObject* module) {
    PyObject* dict = check_borrowed(PyModule_GetDict(module));
    bind(dict, "Rulvanta", import_module("Rulvanta"));
    bind(dict, "time", import_module("time"));
    {
        Ref datetime_module = import_module("datetime");
        bind(dict, "datetime", Ref::checked(PyObject_GetAttrString(datetime_module.get(), "datetime")));
    }
    bind(dict, "os", import_module("os"));
    bind(dict, "Percentages", import_module("Percentages"));
    bind(dict, "screen", make_screen());
    bind(dict, "json", import_module("json"));
    bind(dict, "Live_Graph", import_module("Live_Graph"));

    Ref module_name = Ref::checked(PyUnicode_FromString(kModule));
    for (std::size_t i = 0; i < kOps.size(); ++i) {
        method_defs[i].ml_name = kOps[i].sig.name;
        // Bound to no instance: __self__ is None, __module__ is "Quorvex".
        Ref fn = Ref::checked(PyCFunction_NewEx(&method_defs[i], nullptr, module_name.get()));
        if (own_functions[i] == nullptr) {
            own_functions[i] = fn.dup().release();
        } else {
            // A load after a failed one: the new object is the engine's own.
            Py_SETREF(own_functions[i], fn.dup().release());
        }
        bind(dict, kOps[i].sig.name, std::move(fn));
    }
}

}  // namespace

PyObject* module() noexcept { return frame.module(); }

Ref global(const Name& name) { return lookup(frame.module(), name); }

PyObject* own(Op op) noexcept { return own_functions[static_cast<std::size_t>(op)]; }

const Signature& signature(Op op) noexcept { return entry(op).sig; }

Ref call_op(Op op, std::initializer_list<PyObject*> args) {
    const OpEntry& e = entry(op);
    Ref target = global(kOpNames[static_cast<std::size_t>(op)]);
    if (target.get() == own(op) && args.size() == e.sig.count) {
        if (e.single != nullptr) {
            return run_single_direct(e.sig, *args.begin(), e.single);
        }
        return run_fixed_direct(e.sig, Args{args.begin()}, e.fixed);
    }
    return call(target.get(), args);
}

bool bound_to_own(Op op) {
    Ref target = global(kOpNames[static_cast<std::size_t>(op)]);
    return target.get() == own(op);
}

Ref module_attr(const Name& module_name, const Name& attr) {
    Ref holder = global(module_name);
    return get_attr(holder.get(), attr);
}

Ref host(const Name& op) {
    static const Name rulvanta("Rulvanta");
    return module_attr(rulvanta, op);
}

void sleep_for(PyObject* seconds) {
    static const Name time_module("time"), sleep("sleep");
    Ref fn = module_attr(time_module, sleep);
    call(fn.get(), {seconds});
}

}  // namespace qv::engine

PyMODINIT_FUNC PyInit_Quorvex(void) { return qv::engine::frame.definition(); }
