// The installer module: its entry point, its operations and its namespace.
// Importing it installs the strategy into Rulvanta's page and script.
#include <array>

#include "installer/blocks.hpp"
#include "pylayer/module_frame.hpp"
#include "installer/operations.hpp"
#include "pylayer/pyops.hpp"

namespace qv::installer {

namespace {

constexpr const char* kDeleteHtmlDoc =
    "\n"
    "    Removes all blocks of code in an HTML file starting with any marker in start_markers\n"
    "    until the corresponding closing tag.\n"
    "    \n"
    "    :param file_path: Path to the HTML file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to remove.\n"
    "    ";

constexpr const char* kDeleteJsDoc =
    "\n"
    "    Removes all blocks of code in a file starting with any marker in start_markers until the next closing "
    "brace.\n"
    "    \n"
    "    :param file_path: Path to the JavaScript file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to remove.\n"
    "    ";

struct OpEntry {
    Signature sig;
    FixedBody body;
    const char* doc;
};

// In the order in which the load binds them.
const std::array<OpEntry, 5> kOps = {{
    {{kModule, "add_code_after_line", {"file_path", "code_to_add", "target_line"}}, &add_code_after_line, nullptr},
    {{kModule, "add_code_after_two_lines", {"file_path", "code_to_add", "target_line"}},
     &add_code_after_two_lines,
     nullptr},
    {{kModule, "add_code_after_three_lines", {"file_path", "code_to_add", "target_line"}},
     &add_code_after_three_lines,
     nullptr},
    {{kModule, "delete_blocks_from_html_file", {"file_path", "start_markers"}},
     &delete_blocks_from_html_file,
     kDeleteHtmlDoc},
    {{kModule, "delete_blocks_from_js_file", {"file_path", "start_markers"}}, &delete_blocks_from_js_file, kDeleteJsDoc},
}};

template <std::size_t I>
PyObject* entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
    return run_fixed(kOps[I].sig, args, kwargs, kOps[I].body);
}

template <std::size_t... I>
std::array<PyMethodDef, sizeof...(I)> make_method_defs(std::index_sequence<I...>) {
    return {PyMethodDef{kOps[I].sig.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&entry<I>)),
                        METH_VARARGS | METH_KEYWORDS, kOps[I].doc}...};
}

// The interpreter keeps pointers into these for the life of the functions.
std::array<PyMethodDef, kOps.size()> method_defs = make_method_defs(std::make_index_sequence<kOps.size()>{});

void populate(PyObject* module) {
    PyObject* dict = check_borrowed(PyModule_GetDict(module));
    bind(dict, "os", import_module("os"));
    bind(dict, "sys", import_module("sys"));

    Ref module_name = Ref::checked(PyUnicode_FromString(kModule));
    for (std::size_t i = 0; i < kOps.size(); ++i) {
        // Bound to no instance: __self__ is None.
        bind(dict, kOps[i].sig.name, Ref::checked(PyCFunction_NewEx(&method_defs[i], nullptr, module_name.get())));
    }

    const char* const code_names[] = {"code1", "code2", "code3", "code4"};
    for (int i = 0; i < 4; ++i) {
        bind(dict, code_names[i], block_text(i));
    }

    install(module);
}

ModuleFrame frame(kModule, "init Add_strategy_Quorvex", &populate);

}  // namespace

}  // namespace qv::installer

PyMODINIT_FUNC PyInit_Add_strategy_Quorvex(void) { return qv::installer::frame.definition(); }
