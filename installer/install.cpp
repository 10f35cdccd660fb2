// The install made at import: the page's folder and files, then the four
// insertions. Every name is looked up in the module's namespace when it is
// used, so whatever is bound there at that moment is what runs.
#include "installer/looked_up_names.hpp"
#include "installer/operations.hpp"
#include "pylayer/pyops.hpp"
#include "installer/text_file.hpp"

namespace qv::installer {

namespace {

struct Insertion {
    const Name& operation;
    const Name& file;
    const Name& text;
    const char* anchor;
};

const Insertion kInsertions[] = {
    {kAfterLine, kFilePathHtml, kCode1, "<option value=\"Vestrel\">Vestrel</option> "},
    {kAfterTwoLines, kFilePathHtml, kCode2,
     "                                        "
     "<input type=\"number\" id=\"zornik_center_input\" name=\"zornik_center\" placeholder=\"Your zornik\" "
     "min=\"1\" max=\"36\">"},
    {kAfterLine, kFilePathJs, kCode3, "toggleTesselOptions();"},
    {kAfterThreeLines, kFilePathJs, kCode4, "zornikInput.value = \"\";"},
};

void bind(PyObject* module, const Name& name, PyObject* value) {
    check_status(PyObject_SetAttr(module, name.get(), value));
}

// Rulvanta imports the installer at every start. A block that already stands
// in the file is not added again: a second copy would give the page
// duplicate element ids and the script a second listener. A file that
// can't be read counts as not installed; the insertion then reports why.
bool already_installed(PyObject* file_path, PyObject* text) {
    try {
        Ref lines = read_lines(file_path);
        Ref empty = py_text("");
        Ref content = Ref::checked(PyUnicode_Join(empty.get(), lines.get()));
        return contains(content.get(), text);
    } catch (const PythonError&) {
        if (!PyErr_ExceptionMatches(PyExc_Exception)) {
            throw;
        }
        PyErr_Clear();
        return false;
    }
}

}  // namespace

void install(PyObject* module) {
    // The folder beside the loaded library, unless a packaged build of
    // Rulvanta unpacked its files elsewhere and said where.
    {
        Ref os_path = get_attr(lookup(module, kOs).get(), kPath);
        Ref file = lookup(module, kFile);
        Ref absolute = call_method(os_path.get(), kAbspath, {file.get()});
        Ref base_path = call_method(os_path.get(), kDirname, {absolute.get()});
        Ref sys = lookup(module, kSys);
        Ref unpacked = Ref::steal(PyObject_GetAttr(sys.get(), kMeipass.get()));
        if (unpacked) {
            base_path = std::move(unpacked);
        } else if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
        } else {
            throw_error();
        }
        bind(module, kBasePath, base_path.get());
    }
    {
        Ref html = py_text("index.html");
        Ref os_path = get_attr(lookup(module, kOs).get(), kPath);
        Ref joined = call_method(os_path.get(), kJoin, {lookup(module, kBasePath).get(), html.get()});
        bind(module, kFilePathHtml, joined.get());
    }
    {
        Ref js = py_text("scripts.js");
        Ref os_path = get_attr(lookup(module, kOs).get(), kPath);
        Ref joined = call_method(os_path.get(), kJoin, {lookup(module, kBasePath).get(), js.get()});
        bind(module, kFilePathJs, joined.get());
    }

    for (const Insertion& step : kInsertions) {
        Ref file_path = lookup(module, step.file);
        Ref text = lookup(module, step.text);
        if (already_installed(file_path.get(), text.get())) {
            Ref shown = Ref::checked(PyObject_Format(file_path.get(), nullptr));
            Ref message = Ref::checked(
                PyUnicode_FromFormat("Quorvex is already installed in '%U'. Code not added.", shown.get()));
            print_line(message.get());
            continue;
        }
        Ref operation = lookup(module, step.operation);
        Ref anchor = py_text(step.anchor);
        call(operation.get(), {file_path.get(), text.get(), anchor.get()});
    }
}

}  // namespace qv::installer
