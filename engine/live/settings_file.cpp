// read_data_from_file, process_data: the strategy settings that Rulvanta
// stores as one JSON object in its settings file.
#include "engine/frame/operations.hpp"
#include "pylayer/close_on_error.hpp"

namespace qv::engine {

Ref read_data_from_file(const Params<Op::read_data_from_file>& p) {
    PyObject* file_path = p.file_path;

    // An empty file means no settings: the file is not even opened.
    Ref stat = module_attr(kOs, kStat);
    Ref status = call(stat.get(), {file_path});
    Ref size = get_attr(status.get(), kStSize);
    Ref zero = py_int(0);
    if (equals(size.get(), zero.get())) {
        return Ref::borrow(Py_None);
    }

    Ref mode = py_text("r");
    Ref file = call(builtin(kOpen).get(), {file_path, mode.get()});
    Ref data;
    // Closed also when parsing fails; the parse error is what goes on.
    with_file(file.get(), [&] {
        Ref load = module_attr(kJson, kLoad);
        data = call(load.get(), {file.get()});
    });
    return data;
}

Ref process_data(const Params<Op::process_data>& p) {
    PyObject* data = p.data;
    static const Name prog_key("Quorvex_prog"), wait_key("wait"), type_key("Quorvex_type");
    Ref prog_option = call_method(data, kGet, {prog_key.get()});
    Ref scan_times = call_method(data, kGet, {wait_key.get()});
    Ref type = call_method(data, kGet, {type_key.get()});
    return Ref::checked(PyTuple_Pack(3, prog_option.get(), scan_times.get(), type.get()));
}

}  // namespace qv::engine
