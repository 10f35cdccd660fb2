// The sizing helper module: its entry point, its operations and its namespace.
#include "pylayer/module_frame.hpp"
#include "pylayer/pyops.hpp"
#include "sizing_solver/looked_up_names.hpp"
#include "sizing_solver/operations.hpp"

namespace qv::sizing {

namespace {

using Table = OperationTable<kModule, kOperations>;
// Stops the build if the number of table rows and the number of operations drift apart.
static_assert(Table::size == static_cast<std::size_t>(Op::count));

void populate(PyObject* module) {
    // PyModule_GetDict returns a borrowed reference, so nothing here releases the dict.
    PyObject* dict = check_borrowed(PyModule_GetDict(module));
    bind(dict, kDocName, py_text("The exact chance behind the sizing estimates."));
    // One name object serves each function the loop makes.
    Ref module_name = Ref::checked(PyUnicode_FromString(kModule));
    for (std::size_t i = 0; i < Table::size; ++i) {
        bind(dict, Table::entries[i].signature.name, Table::function(i, module_name.get()));
    }
    bind(dict, kMostGoalUnitsName, py_int(kMostGoalUnits));
}

// Static storage keeps the frame alive after the entry point returns.
ModuleFrame frame(kModule, "init _quorvex_sizing", &populate);

}  // namespace

}  // namespace qv::sizing

// The importer finds this symbol by name: PyInit_ plus the module's own name.
PyMODINIT_FUNC PyInit__quorvex_sizing(void) { return qv::sizing::frame.definition(); }
