// libFuzzer entry points that embed the interpreter and hand each input to
// the Python driver (libfuzzer_driver.py), which calls the module's
// operations on it. The driver raises only for a finding: then the input is
// reported and the run stops.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

PyObject* one_input = nullptr;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "harness: %s\n", what);
    if (PyErr_Occurred() != nullptr) {
        PyErr_Print();
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PyPreConfig pre;
    PyPreConfig_InitPythonConfig(&pre);
    pre.allocator = PYMEM_ALLOCATOR_MALLOC;  // every block visible to the sanitizer
    if (PyStatus_Exception(Py_PreInitialize(&pre))) {
        fail("pre-initialisation failed");
    }
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.install_signal_handlers = 0;  // libFuzzer's own handlers stay in place
    config.parse_argv = 0;
    if (PyStatus_Exception(Py_InitializeFromConfig(&config))) {
        fail("initialisation failed");
    }
    PyConfig_Clear(&config);

    PyObject* sys_path = PySys_GetObject("path");
    for (const char* dir : {QV_FAKES_DIR, QV_MODULE_DIR, QV_DRIVER_DIR}) {
        PyObject* entry = PyUnicode_FromString(dir);
        if (entry == nullptr || PyList_Insert(sys_path, 0, entry) < 0) {
            fail("sys.path");
        }
        Py_DECREF(entry);
    }
    PyObject* driver = PyImport_ImportModule("libfuzzer_driver");
    if (driver == nullptr) {
        fail("import libfuzzer_driver");
    }
    PyObject* setup = PyObject_CallMethod(driver, "setup", "s", QV_TARGET);
    if (setup == nullptr) {
        fail("driver setup");
    }
    Py_DECREF(setup);
    one_input = PyObject_GetAttrString(driver, "one_input");
    if (one_input == nullptr) {
        fail("driver.one_input");
    }
    Py_DECREF(driver);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data), static_cast<Py_ssize_t>(size));
    if (bytes == nullptr) {
        fail("input bytes");
    }
    PyObject* result = PyObject_CallOneArg(one_input, bytes);
    Py_DECREF(bytes);
    if (result == nullptr) {
        fail("finding");
    }
    Py_DECREF(result);
    return 0;
}
