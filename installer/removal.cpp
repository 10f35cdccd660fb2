// Block removal: a block starts at a line holding a start marker and runs
// until its count of openings less closings comes back to zero or below.
// The page and script variants count different texts.
#include "installer/looked_up_names.hpp"
#include "installer/operations.hpp"
#include "pylayer/pyops.hpp"
#include "installer/text_file.hpp"

namespace qv::installer {

namespace {

bool starts_block(PyObject* line, PyObject* start_markers) {
    Ref markers = Ref::checked(PyObject_GetIter(start_markers));
    while (Ref marker = Ref::steal(PyIter_Next(markers.get()))) {
        if (contains(line, marker.get())) {
            return true;
        }
    }
    if (PyErr_Occurred() != nullptr) {
        throw_error();
    }
    return false;
}

// line.count(text), as the int it is: a count() of the line's own may give
// any int, and the open count adds them up as Python's integers do.
Ref occurrences(PyObject* line, const Name& text) {
    Ref count = call_method(line, kCount, {text.get()});
    if (!PyLong_Check(count.get())) {
        raise(PyExc_TypeError, "an integer is required");
    }
    return Ref::checked(PyNumber_Index(count.get()));  // an int subclass's value, as an int
}

Ref remove_blocks(PyObject* file_path, PyObject* start_markers, const Name& opening, const Name& closing) {
    Ref read = read_lines(file_path);
    Ref lines = Ref::checked(PySequence_List(read.get()));
    Ref new_lines = Ref::checked(PyList_New(0));
    Ref zero = py_int(0);
    bool in_block = false;
    Ref open_count = zero.dup();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines.get()); ++i) {
        Ref line = Ref::borrow(PyList_GET_ITEM(lines.get(), i));
        if (starts_block(line.get(), start_markers)) {
            // A marker inside an open block starts the count afresh.
            in_block = true;
            open_count = zero.dup();
        }
        if (in_block) {
            Ref opened = occurrences(line.get(), opening);
            Ref closed = occurrences(line.get(), closing);
            // Exact ints on both sides: no code of anyone's runs here.
            Ref change = subtract(opened.get(), closed.get());
            open_count = add(open_count.get(), change.get());
            if (compare(open_count.get(), zero.get(), Py_LE)) {
                in_block = false;
            }
        } else {
            check_status(PyList_Append(new_lines.get(), line.get()));
        }
    }
    rewrite(file_path, new_lines.get());
    return Ref::borrow(Py_None);
}

const Name kDivOpen("<div");
const Name kDivClose("</div>");
const Name kBraceOpen("{");
const Name kBraceClose("}");

}  // namespace

Ref delete_blocks_from_html_file(const Params<Op::delete_blocks_from_html_file>& p) {
    return remove_blocks(p.file_path, p.start_markers, kDivOpen, kDivClose);
}
Ref delete_blocks_from_js_file(const Params<Op::delete_blocks_from_js_file>& p) {
    return remove_blocks(p.file_path, p.start_markers, kBraceOpen, kBraceClose);
}

}  // namespace qv::installer
