// Anchored insertion: the three variants walk the file's lines the same way
// and differ only in what they copy before the block.
#include "installer/looked_up_names.hpp"
#include "installer/operations.hpp"
#include "pylayer/pyops.hpp"
#include "installer/text_file.hpp"

namespace qv::installer {

namespace {

enum class Placement { after_line, after_two_lines, after_three_lines };


// The way an f-string renders a value: format(value, "").
Ref rendered(PyObject* value) { return Ref::checked(PyObject_Format(value, nullptr)); }

// `target_line in line` has just run the line's own code, which may have
// changed `lines` (Python code reaches it through the collector): each
// position is checked against the length as it is now, as lines[i + 1]
// would be, and the anchor line is the one the walk holds.
void place(Placement how, PyObject* line, PyObject* lines, Py_ssize_t i, PyObject* new_lines,
           PyObject* code_to_add) {
    switch (how) {
        case Placement::after_line: {
            // The block continues the anchor line itself: its leading line
            // feed takes the place of the anchor's line end.
            Ref feed = py_text("\n");
            if (truthy(call_method(line, kEndswith, {feed.get()}).get())) {
                Ref trimmed = call_method(line, kRstrip, {feed.get()});
                const Py_ssize_t last = PyList_GET_SIZE(new_lines) - 1;
                check_status(PyList_SetItem(new_lines, last, trimmed.release()));
            }
            break;
        }
        case Placement::after_two_lines:
            // The next line goes before the block; the walk writes it again
            // after the block.
            if (i + 1 < PyList_GET_SIZE(lines)) {
                Ref next = get_item(lines, i + 1);
                append(new_lines, next.get());
            }
            break;
        case Placement::after_three_lines:
            // Up to three following lines go before the block and are written
            // again after it. With only one or two lines after the anchor,
            // those that exist are copied: the lines before the block are
            // always the ones repeated after it, as with three, and the block
            // still ends up below them.
            for (Py_ssize_t k = i + 1; k < PyList_GET_SIZE(lines) && k <= i + 3; ++k) {
                Ref next = get_item(lines, k);
                append(new_lines, next.get());
            }
            break;
    }
    append(new_lines, code_to_add);
}

Ref insert(PyObject* file_path, PyObject* code_to_add, PyObject* target_line, Placement how) {
    try {
        Ref read = read_lines(file_path);
        // readlines() gives a list; hold our own copy of it.
        Ref lines = Ref::checked(PySequence_List(read.get()));
        Ref new_lines = Ref::checked(PyList_New(0));
        bool found = false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines.get()); ++i) {
            Ref line = Ref::borrow(PyList_GET_ITEM(lines.get(), i));
            append(new_lines.get(), line.get());
            if (!found && contains(line.get(), target_line)) {
                place(how, line.get(), lines.get(), i, new_lines.get(), code_to_add);
                found = true;
            }
        }
        if (!found) {
            Ref anchor = rendered(target_line);
            Ref message = Ref::checked(
                PyUnicode_FromFormat("Target line '%U' not found in file. Code not added.", anchor.get()));
            print_line(message.get());
            return Ref::borrow(Py_None);
        }
        rewrite(file_path, new_lines.get());
    } catch (const PythonError&) {
        // Ordinary errors are reported; exit and interrupt go on up.
        if (!PyErr_ExceptionMatches(PyExc_Exception)) {
            throw;
        }
        Ref error = Ref::steal(PyErr_GetRaisedException());
        Ref text = rendered(error.get());
        Ref message = Ref::checked(PyUnicode_FromFormat("An error occurred: %U", text.get()));
        print_line(message.get());
    }
    return Ref::borrow(Py_None);
}

}  // namespace

Ref add_code_after_line(const Params<Op::add_code_after_line>& p) {
    return insert(p.file_path, p.code_to_add, p.target_line, Placement::after_line);
}
Ref add_code_after_two_lines(const Params<Op::add_code_after_two_lines>& p) {
    return insert(p.file_path, p.code_to_add, p.target_line, Placement::after_two_lines);
}
Ref add_code_after_three_lines(const Params<Op::add_code_after_three_lines>& p) {
    return insert(p.file_path, p.code_to_add, p.target_line, Placement::after_three_lines);
}

}  // namespace qv::installer
