// The installer module: its entry point, its operations and its namespace.
// Importing it installs the strategy into Rulvanta's page and script.
#include <array>

#include "installer/blocks.hpp"
#include "installer/looked_up_names.hpp"
#include "pylayer/module_frame.hpp"
#include "installer/operations.hpp"
#include "pylayer/pyops.hpp"

namespace qv::installer {

namespace {

using Table = OperationTable<kModule, kOperations>;
static_assert(Table::size == static_cast<std::size_t>(Op::count));

void populate(PyObject* module) {
    PyObject* dict = check_borrowed(PyModule_GetDict(module));
    bind(dict, kOs, import_module(kOs));
    bind(dict, kSys, import_module(kSys));

    Ref module_name = Ref::checked(PyUnicode_FromString(kModule));
    for (std::size_t i = 0; i < Table::size; ++i) {
        bind(dict, Table::entries[i].signature.name, Table::function(i, module_name.get()));
    }

    const Name* const kCodeNames[] = {&kCode1, &kCode2, &kCode3, &kCode4};
    for (int i = 0; i < 4; ++i) {
        bind(dict, *kCodeNames[i], block_text(i));
    }

    install(module);
}

ModuleFrame frame(kModule, "init Add_strategy_Quorvex", &populate);

}  // namespace

}  // namespace qv::installer

PyMODINIT_FUNC PyInit_Add_strategy_Quorvex(void) { return qv::installer::frame.definition(); }
