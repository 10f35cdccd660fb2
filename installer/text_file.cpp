#include "installer/text_file.hpp"

#include "pylayer/pyops.hpp"

namespace qv::installer {

namespace {

const Name kOpen("open");
const Name kReadlines("readlines");
const Name kWritelines("writelines");
const Name kClose("close");

// Closes `file` after `use` ran, as a with-block does: an error of `use`
// wins over an error of the close.
template <typename Use>
void with_file(PyObject* file, Use&& use) {
    try {
        use();
    } catch (const PythonError&) {
        PyObject* pending = PyErr_GetRaisedException();
        Ref closed = Ref::steal(PyObject_CallMethodNoArgs(file, kClose.get()));
        if (!closed) {
            // The close failed as well: report the first error, chained.
            PyObject* second = PyErr_GetRaisedException();
            PyException_SetContext(second, Py_NewRef(pending));
            Py_DECREF(second);
        }
        PyErr_SetRaisedException(pending);
        throw;
    }
    call_method(file, kClose, {});
}

// Removes a temporary file that did not make it; keeps the error in hand.
void discard(PyObject* os, PyObject* temp_path) noexcept {
    PyObject* pending = PyErr_GetRaisedException();
    PyObject* gone = PyObject_CallMethod(os, "unlink", "(O)", temp_path);
    if (gone == nullptr) {
        PyErr_Clear();
    }
    Py_XDECREF(gone);
    PyErr_SetRaisedException(pending);
}

}  // namespace

Ref read_lines(PyObject* path) {
    Ref file = call(builtin(kOpen), {path});
    Ref lines;
    with_file(file.get(), [&] { lines = call_method(file.get(), kReadlines, {}); });
    return lines;
}

void rewrite(PyObject* path, PyObject* lines) {
    Ref os = import_module("os");
    Ref os_path = Ref::checked(PyObject_GetAttrString(os.get(), "path"));
    Ref tempfile = import_module("tempfile");

    // A file that can't be written must be refused as before, with the
    // interpreter's own error; replacing it through its folder would not
    // ask. Opening for appending and closing again changes nothing in it.
    // Its text encoding is the one a rewrite in place would write with.
    Ref encoding;
    Ref errors;
    {
        Ref mode = py_text("a");
        Ref probe = call(builtin(kOpen), {path, mode.get()});
        with_file(probe.get(), [&] {
            encoding = Ref::checked(PyObject_GetAttrString(probe.get(), "encoding"));
            errors = Ref::checked(PyObject_GetAttrString(probe.get(), "errors"));
        });
    }

    // The real file behind a link is the one replaced, so the link stays.
    Ref target = Ref::checked(PyObject_CallMethod(os_path.get(), "realpath", "(O)", path));
    Ref folder = Ref::checked(PyObject_CallMethod(os_path.get(), "dirname", "(O)", target.get()));
    Ref base = Ref::checked(PyObject_CallMethod(os_path.get(), "basename", "(O)", target.get()));
    const bool bytes_path = PyBytes_Check(target.get());
    Ref dot = Ref::checked(bytes_path ? PyBytes_FromString(".") : PyUnicode_FromString("."));
    Ref suffix = Ref::checked(bytes_path ? PyBytes_FromString(".tmp") : PyUnicode_FromString(".tmp"));
    Ref prefix = add(dot.get(), base.get());
    prefix = add(prefix.get(), dot.get());

    Ref mkstemp = Ref::checked(PyObject_GetAttrString(tempfile.get(), "mkstemp"));
    Ref kwargs = Ref::checked(Py_BuildValue("{sOsOsO}", "prefix", prefix.get(), "suffix", suffix.get(), "dir",
                                            folder.get()));
    Ref empty = Ref::checked(PyTuple_New(0));
    Ref made = Ref::steal(PyObject_Call(mkstemp.get(), empty.get(), kwargs.get()));
    if (!made) {
        if (!PyErr_ExceptionMatches(PyExc_OSError)) {
            throw_error();
        }
        // The folder takes no new file beside this one (no right to add
        // files there, or the temporary name would be too long) while the
        // file itself can be written: rewrite it in place, as a plain text
        // file rewrite would, rather than refuse an edit that can be made.
        PyErr_Clear();
        // Opening for writing empties the file, and a write that then fails
        // part way would leave it cut short: every line must be a text that
        // the file's encoding takes before the old content goes. Each is
        // tried as the file's own write would try it, with its error.
        const char* codec = PyUnicode_AsUTF8(encoding.get());
        const char* handler = PyUnicode_AsUTF8(errors.get());
        if (codec == nullptr || handler == nullptr) {
            throw_error();
        }
        Ref all = Ref::checked(PySequence_List(lines));
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(all.get()); ++i) {
            PyObject* line = PyList_GET_ITEM(all.get(), i);  // the list is ours alone
            if (!PyUnicode_Check(line)) {
                raise_format(PyExc_TypeError, "write() argument must be str, not %.100s", Py_TYPE(line)->tp_name);
            }
            Ref encoded = Ref::checked(PyUnicode_AsEncodedString(line, codec, handler));
        }
        Ref write_mode = py_text("w");
        Ref file = call(builtin(kOpen), {path, write_mode.get()});
        with_file(file.get(), [&] { call_method(file.get(), kWritelines, {all.get()}); });
        return;
    }
    PyObject* fd = PyTuple_GET_ITEM(made.get(), 0);
    PyObject* temp_path = PyTuple_GET_ITEM(made.get(), 1);

    try {
        // The new file keeps the permissions of the one it replaces
        // (mkstemp makes it readable by its owner only).
        Ref info = Ref::checked(PyObject_CallMethod(os.get(), "stat", "(O)", target.get()));
        Ref mode = Ref::checked(PyObject_GetAttrString(info.get(), "st_mode"));
        Ref mask = py_int(07777);
        Ref bits = Ref::checked(PyNumber_And(mode.get(), mask.get()));
        Ref file;
        {
            Ref write_mode = py_text("w");
            Ref opened = Ref::steal(PyObject_CallFunctionObjArgs(builtin(kOpen), fd, write_mode.get(), nullptr));
            if (!opened) {
                PyObject* pending = PyErr_GetRaisedException();
                PyObject* closed = PyObject_CallMethod(os.get(), "close", "(O)", fd);
                if (closed == nullptr) {
                    PyErr_Clear();
                }
                Py_XDECREF(closed);
                PyErr_SetRaisedException(pending);
                throw_error();
            }
            file = std::move(opened);
        }
        with_file(file.get(), [&] { call_method(file.get(), kWritelines, {lines}); });
        Ref changed = Ref::checked(PyObject_CallMethod(os.get(), "chmod", "(OO)", temp_path, bits.get()));
        Ref replaced = Ref::checked(PyObject_CallMethod(os.get(), "replace", "(OO)", temp_path, target.get()));
    } catch (const PythonError&) {
        discard(os.get(), temp_path);
        throw;
    }
}

}  // namespace qv::installer
