// The engine module: its entry point, its namespace and its operation table.
#include <array>

#include "pylayer/module_frame.hpp"
#include "engine/frame/operations.hpp"
#include "engine/frame/screen.hpp"

namespace qv::engine {

namespace {

constexpr char kModule[] = "Quorvex";

using Table = OperationTable<kModule, kOperations>;
static_assert(Table::size == static_cast<std::size_t>(Op::count));

constexpr std::size_t index(Op op) { return static_cast<std::size_t>(op); }

// The namespace keys of the operations: their names.
template <std::size_t... I>
std::array<Name, sizeof...(I)> make_op_names(std::index_sequence<I...>) {
    return {Name(Table::row<I>().name)...};
}
const std::array<Name, Table::size> kOpNames = make_op_names(std::make_index_sequence<Table::size>{});

// Strong references to the function objects made at load, so that identity
// with what the namespace holds later means "still the engine's own".
std::array<PyObject*, Table::size> own_functions{};

void populate(PyObject* module);

ModuleFrame frame(kModule, "init Quorvex", &populate);

void populate(PyObject* module) {
    PyObject* dict = check_borrowed(PyModule_GetDict(module));
    bind(dict, kRulvanta, import_module(kRulvanta));
    bind(dict, kTime, import_module(kTime));
    {
        Ref datetime_module = import_module(kDatetime);
        bind(dict, kDatetime, get_attr(datetime_module.get(), kDatetime));
    }
    bind(dict, kOs, import_module(kOs));
    bind(dict, kPercentages, import_module(kPercentages));
    bind(dict, kScreen, make_screen());
    bind(dict, kJson, import_module(kJson));
    bind(dict, kLiveGraphModule, import_module(kLiveGraphModule));

    Ref module_name = Ref::checked(PyUnicode_FromString(kModule));
    for (std::size_t i = 0; i < Table::size; ++i) {
        Ref fn = Table::function(i, module_name.get());
        if (own_functions[i] == nullptr) {
            own_functions[i] = fn.dup().release();
        } else {
            // A load after a failed one: the new object is the engine's own.
            Py_SETREF(own_functions[i], fn.dup().release());
        }
        bind(dict, Table::entries[i].signature.name, std::move(fn));
    }
}

}  // namespace

PyObject* module() noexcept { return frame.module(); }

Ref global(const Name& name) { return lookup(frame.module(), name); }

PyObject* own(Op op) noexcept { return own_functions[index(op)]; }

const Signature& signature(Op op) noexcept { return Table::entries[index(op)].signature; }

const Name& op_name(Op op) noexcept { return kOpNames[index(op)]; }

namespace {
// What the namespace holds under `op`'s name now.
Ref bound(Op op) { return global(kOpNames[index(op)]); }
}  // namespace

Ref run_own(Op op, std::span<PyObject* const> args) {
    const auto& entry = Table::entries[index(op)];
    if (args.size() != entry.arity) {
        return call_all(own(op), args);
    }
    return entry.direct(args.data());
}

Ref call_op(Op op, std::span<PyObject* const> args) {
    Ref target = bound(op);
    if (target.get() == own(op)) {
        return run_own(op, args);
    }
    return call_all(target.get(), args);
}

bool bound_to_own(Op op) { return bound(op).get() == own(op); }

Ref module_attr(const Name& module_name, const Name& attr) {
    Ref holder = global(module_name);
    return get_attr(holder.get(), attr);
}

Ref host(const Name& op) {
    return module_attr(kRulvanta, op);
}

void sleep_for(PyObject* seconds) {
    Ref fn = module_attr(kTime, kSleep);
    call(fn.get(), {seconds});
}

}  // namespace qv::engine

PyMODINIT_FUNC PyInit_Quorvex(void) { return qv::engine::frame.definition(); }
