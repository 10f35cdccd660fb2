// The lab's native player module: its entry point, its operations and its
// namespace.
#include "lab_pairs/bind.hpp"
#include "lab_player/looked_up_names.hpp"
#include "lab_player/operations.hpp"
#include "pylayer/module_frame.hpp"
#include "pylayer/pyops.hpp"

namespace qv::lab {

namespace {

using Table = OperationTable<kModule, kOperations>;
// Stops the build when the table's entries and the Op values differ in number.
static_assert(Table::size == static_cast<std::size_t>(Op::count));

void populate(PyObject* module) {
    PyObject* dict = check_borrowed(PyModule_GetDict(module));
    bind(dict, kDocName, py_text("The lab's runs played at the native table, many at a time."));
    Ref module_name = Ref::checked(PyUnicode_FromString(kModule));
    for (std::size_t i = 0; i < Table::size; ++i) {
        // The function made for entry i goes under that entry's own signature name, so the name
        // callers use and the one in argument errors are the same.
        bind(dict, Table::entries[i].signature.name, Table::function(i, module_name.get()));
    }
    lab_pairs::bind_operations(dict, module_name.get());
}

ModuleFrame frame(kModule, "init _quorvex_lab", &populate);

}  // namespace

}  // namespace qv::lab

// The interpreter finds this function by name: the part after PyInit_ has to stay equal to
// kModule, or the import fails.
PyMODINIT_FUNC PyInit__quorvex_lab(void) { return qv::lab::frame.definition(); }
