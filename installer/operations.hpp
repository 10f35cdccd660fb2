// The installer's five operations and its install step.
#pragma once

#include "pylayer/call_form.hpp"

namespace qv::installer {

inline constexpr const char* kModule = "Add_strategy_Quorvex";

// Insertion next to the first line that holds an anchor. They report by
// printing and raise only what is not an ordinary error (exit, interrupt).
Ref add_code_after_line(Args a);
Ref add_code_after_two_lines(Args a);
Ref add_code_after_three_lines(Args a);

// Removal of marked blocks; errors reach the caller.
Ref delete_blocks_from_html_file(Args a);
Ref delete_blocks_from_js_file(Args a);

// Works out the page's folder and file paths, binds them, and makes the
// four insertions; `module` is the module being loaded.
void install(PyObject* module);

}  // namespace qv::installer
