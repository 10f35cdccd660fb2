// The installer's five operations and its install step.
#pragma once

#include "pylayer/op_table.hpp"

namespace qv::installer {

inline constexpr char kModule[] = "Add_strategy_Quorvex";

// The doc texts of the two removal operations (the insertions have none).
inline constexpr const char* kDeleteHtmlDoc =
    "\n"
    "    Removes all blocks of code in an HTML file starting with any marker in start_markers\n"
    "    until the corresponding closing tag.\n"
    "    \n"
    "    :param file_path: Path to the HTML file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to remove.\n"
    "    ";

inline constexpr const char* kDeleteJsDoc =
    "\n"
    "    Removes all blocks of code in a file starting with any marker in start_markers until the next closing "
    "brace.\n"
    "    \n"
    "    :param file_path: Path to the JavaScript file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to remove.\n"
    "    ";

// The operation table: ROW(name, call form, doc, parameters...), in the order
// in which the load binds them (see pylayer/op_table.hpp).
//
// The insertions put code next to the first line that holds an anchor; they
// report by printing and raise only what is not an ordinary error (exit,
// interrupt). The removals take out marked blocks; errors reach the caller.
#define QV_INSTALLER_OPERATIONS(ROW)                                                  \
    ROW(add_code_after_line, fixed, nullptr, file_path, code_to_add, target_line)        \
    ROW(add_code_after_two_lines, fixed, nullptr, file_path, code_to_add, target_line)   \
    ROW(add_code_after_three_lines, fixed, nullptr, file_path, code_to_add, target_line) \
    ROW(delete_blocks_from_html_file, fixed, kDeleteHtmlDoc, file_path, start_markers)   \
    ROW(delete_blocks_from_js_file, fixed, kDeleteJsDoc, file_path, start_markers)

QV_DECLARE_OPERATIONS(QV_INSTALLER_OPERATIONS)

// Works out the page's folder and file paths, binds them, and makes the
// four insertions; `module` is the module being loaded.
void install(PyObject* module);

}  // namespace qv::installer
