#include "installer/text_file.hpp"

#include <optional>

#include "installer/looked_up_names.hpp"
#include "pylayer/close_on_error.hpp"
#include "pylayer/pyops.hpp"
#include "pylayer/unpack.hpp"

namespace qv::installer {

namespace {

// Calls os.<op>(arg) on the way out of an error: whatever it raises is
// dropped, and the error in hand stays the one raised.
void tidy_up(PyObject* os, const Name& op, PyObject* arg) {
    Ref pending = Ref::steal(PyErr_GetRaisedException());
    try {
        call_method(os, op, {arg});
    } catch (...) {
        if (holds_no_thread_state()) {
            throw;
        }
        PyErr_Clear();
    }
    PyErr_SetRaisedException(pending.release());
}

// The encoding and error handler that a rewrite in place would write with.
struct TextEncoding {
    Ref encoding;
    Ref errors;
};

// A file that can't be written must be refused as before, with the
// interpreter's own error; replacing it through its folder would not ask.
// Opening for appending and closing again changes nothing in it.
TextEncoding check_writable(PyObject* path) {
    TextEncoding text;
    Ref mode = py_text("a");
    Ref probe = call(builtin(kOpen).get(), {path, mode.get()});
    with_file(probe.get(), [&] {
        text.encoding = get_attr(probe.get(), kEncoding);
        text.errors = get_attr(probe.get(), kErrors);
    });
    return text;
}

// `fd, temp_path = mkstemp(...)`.
struct TempFile {
    Ref fd;
    Ref path;
};

// A new temporary file beside `target`, named after it, as mkstemp's
// (fd, path); no file when the folder takes none (mkstemp's OSError).
std::optional<TempFile> make_temp_beside(PyObject* tempfile, PyObject* os_path, PyObject* target) {
    Ref folder = call_method(os_path, kDirname, {target});
    Ref base = call_method(os_path, kBasename, {target});
    const bool bytes_path = PyBytes_Check(target);
    Ref dot = Ref::checked(bytes_path ? PyBytes_FromString(".") : PyUnicode_FromString("."));
    Ref suffix = Ref::checked(bytes_path ? PyBytes_FromString(".tmp") : PyUnicode_FromString(".tmp"));
    Ref prefix = add(dot.get(), base.get());
    prefix = add(prefix.get(), dot.get());

    Ref mkstemp = get_attr(tempfile, kMkstemp);
    Ref kwargs = Ref::checked(PyDict_New());
    check_status(PyDict_SetItem(kwargs.get(), kPrefix.get(), prefix.get()));
    check_status(PyDict_SetItem(kwargs.get(), kSuffix.get(), suffix.get()));
    check_status(PyDict_SetItem(kwargs.get(), kDir.get(), folder.get()));
    Ref empty = Ref::checked(PyTuple_New(0));
    Ref made = Ref::steal(PyObject_Call(mkstemp.get(), empty.get(), kwargs.get()));
    if (!made) {
        if (!PyErr_ExceptionMatches(PyExc_OSError)) {
            throw_error();
        }
        PyErr_Clear();
        return std::nullopt;
    }
    auto [fd, path] = unpack<2>(made.get());
    return TempFile{std::move(fd), std::move(path)};
}

// The new content goes to the temporary file `made` first, which then takes
// the place of `target` in one step; on any failure the temporary file goes
// and `target` keeps its old content.
void replace_through_temp(PyObject* os, PyObject* target, const TempFile& made, PyObject* lines) {
    PyObject* fd = made.fd.get();
    PyObject* temp_path = made.path.get();
    try {
        // The new file keeps the permissions of the one it replaces
        // (mkstemp makes it readable by its owner only).
        Ref info = call_method(os, kStat, {target});
        Ref mode = get_attr(info.get(), kStMode);
        Ref mask = py_int(07777);
        Ref bits = Ref::checked(PyNumber_And(mode.get(), mask.get()));
        Ref file;
        try {
            Ref write_mode = py_text("w");
            file = call(builtin(kOpen).get(), {fd, write_mode.get()});
        } catch (const PythonError&) {
            tidy_up(os, kClose, fd);
            throw;
        }
        with_file(file.get(), [&] { call_method(file.get(), kWritelines, {lines}); });
        call_method(os, kChmod, {temp_path, bits.get()});
        call_method(os, kReplace, {temp_path, target});
    } catch (const PythonError&) {
        tidy_up(os, kUnlink, temp_path);
        throw;
    }
}

// `value` as the text argument `name` of str.encode(), as UTF-8 (valid as
// long as `value` is).
const char* encode_argument(PyObject* value, const char* name) {
    if (!PyUnicode_Check(value)) {
        raise_format(PyExc_TypeError, "encode() argument '%s' must be str, not %.200s", name,
                     Py_TYPE(value)->tp_name);
    }
    const char* utf8 = PyUnicode_AsUTF8(value);
    if (utf8 == nullptr) {
        throw_error();
    }
    return utf8;
}

// The folder takes no new file beside this one (no right to add files there,
// or the temporary name would be too long) while the file itself can be
// written: rewrite it in place, as a plain text file rewrite would, rather
// than refuse an edit that can be made.
void rewrite_in_place(PyObject* path, PyObject* lines, const TextEncoding& text) {
    // Opening for writing empties the file, and a write that then fails
    // part way would leave it cut short: every line must be a text that
    // the file's encoding takes before the old content goes. Each is
    // tried as the file's own write would try it, with its error.
    // The file's attributes come from whatever `open` gave: checked as
    // line.encode(encoding, errors) checks its arguments.
    const char* codec = encode_argument(text.encoding.get(), "encoding");
    const char* handler = encode_argument(text.errors.get(), "errors");
    Ref all = Ref::checked(PySequence_List(lines));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(all.get()); ++i) {
        // Held for the encoding: a codec not looked up before runs the
        // registered search functions, whose code may empty the list.
        Ref line = Ref::borrow(PyList_GET_ITEM(all.get(), i));
        if (!PyUnicode_Check(line.get())) {
            raise_format(PyExc_TypeError, "write() argument must be str, not %.100s", Py_TYPE(line.get())->tp_name);
        }
        Ref encoded = Ref::checked(PyUnicode_AsEncodedString(line.get(), codec, handler));
    }
    Ref write_mode = py_text("w");
    Ref file = call(builtin(kOpen).get(), {path, write_mode.get()});
    with_file(file.get(), [&] { call_method(file.get(), kWritelines, {all.get()}); });
}

}  // namespace

Ref read_lines(PyObject* path) {
    Ref file = call(builtin(kOpen).get(), {path});
    Ref lines;
    with_file(file.get(), [&] { lines = call_method(file.get(), kReadlines, {}); });
    return lines;
}

void rewrite(PyObject* path, PyObject* lines) {
    Ref os = import_module(kOs);
    Ref os_path = get_attr(os.get(), kPath);
    Ref tempfile = import_module(kTempfile);
    TextEncoding text = check_writable(path);

    // The real file behind a link is the one replaced, so the link stays.
    Ref target = call_method(os_path.get(), kRealpath, {path});
    std::optional<TempFile> made = make_temp_beside(tempfile.get(), os_path.get(), target.get());
    if (!made) {
        rewrite_in_place(path, lines, text);
        return;
    }
    replace_through_temp(os.get(), target.get(), *made, lines);
}

}  // namespace qv::installer
