#include "engine/sizing/resolve.hpp"

namespace qv::engine::sizing {

namespace {

const Name* const kNames[] = {&kPercentages, &kSpinWheel, &op_name(Op::Quorvex_Simulator),
                              &op_name(Op::Quorvex_Percentage)};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

constexpr int kNoWatcherYet = -1;
constexpr int kNoWatcher = -2;  // the interpreter has none to spare: no caching
int watcher = kNoWatcherYet;
std::uint64_t generation = 1;  // never 0: 0 marks "nothing kept"
PyObject* name_objects[kNameCount];

// Whether a changed key may be one of the names the runs look up. Interned
// texts are equal only when they are the same object.
bool may_be_ours(PyObject* key) {
    if (!PyUnicode_CheckExact(key)) {
        return true;  // it may compare equal to one
    }
    for (PyObject* name : name_objects) {
        if (key == name) {
            return true;
        }
    }
    if (PyUnicode_CHECK_INTERNED(key)) {
        return false;
    }
    for (PyObject* name : name_objects) {
        if (PyUnicode_Compare(key, name) == 0) {
            return true;
        }
    }
    return false;
}

int on_change(PyDict_WatchEvent event, PyObject*, PyObject* key, PyObject*) {
    if (key == nullptr || event == PyDict_EVENT_CLONED || may_be_ours(key)) {
        ++generation;
    }
    return 0;
}

// Asks for events of `dict`; false when no watcher can be had.
bool watch(PyObject* dict) {
    if (watcher == kNoWatcherYet) {
        for (std::size_t i = 0; i < kNameCount; ++i) {
            name_objects[i] = kNames[i]->get();
        }
        watcher = PyDict_AddWatcher(&on_change);
        if (watcher < 0) {
            PyErr_Clear();
            watcher = kNoWatcher;
        }
    }
    if (watcher == kNoWatcher) {
        return false;
    }
    if (PyDict_Watch(watcher, dict) < 0) {
        PyErr_Clear();
        return false;
    }
    return true;
}

}  // namespace

PyObject* GlobalName::get() {
    if (value_ && generation_ == generation) {
        return value_.get();
    }
    generation_ = 0;
    const std::uint64_t before = generation;
    if (PyObject* mod = module()) {
        PyObject* dict = PyModule_GetDict(mod);
        const bool watched = watch(dict);
        if (PyObject* value = PyDict_GetItemWithError(dict, name_.get())) {
            value_ = Ref::borrow(value);
            if (watched && generation == before) {
                generation_ = before;
            }
            return value_.get();
        }
        if (PyErr_Occurred() != nullptr) {
            throw_error();
        }
    }
    value_ = lookup(module(), name_);  // the builtins, or the NameError
    return value_.get();
}

Ref Wheel::spin() {
    signals_();
    // A module's class can be reassigned without touching its dictionary:
    // the kept function stands only while the holder is a plain module.
    if (function_ && generation_ == generation && Py_IS_TYPE(holder_.get(), &PyModule_Type)) {
        return Ref::checked(PyObject_Vectorcall(function_.get(), nullptr, 0, nullptr));
    }
    generation_ = 0;
    function_ = Ref();
    holder_ = Ref();
    const std::uint64_t before = generation;
    bool watched = false;
    PyObject* holder = nullptr;
    if (PyObject* mod = module()) {
        PyObject* dict = PyModule_GetDict(mod);
        watched = watch(dict);
        holder = PyDict_GetItemWithError(dict, kPercentages.get());
        if (holder == nullptr && PyErr_Occurred() != nullptr) {
            throw_error();
        }
    }
    if (holder == nullptr) {
        watched = false;  // from the builtins: not kept
    }
    // Held for the call: the wheel may rebind the name while it runs.
    Ref keep = holder != nullptr ? Ref::borrow(holder) : global(kPercentages);
    PyObject* self = keep.get();
    if (PyModule_CheckExact(self)) {
        // The module type defines no `spin_wheel` and can't be given one,
        // so the attribute is the module's own entry when it has one.
        PyObject* dict = PyModule_GetDict(self);
        watched = watched && watch(dict);
        if (PyObject* fn = PyDict_GetItemWithError(dict, kSpinWheel.get())) {
            function_ = Ref::borrow(fn);
            holder_ = keep.dup();
            if (watched && generation == before) {
                generation_ = before;
            }
            return Ref::checked(PyObject_Vectorcall(fn, nullptr, 0, nullptr));
        }
        if (PyErr_Occurred() != nullptr) {
            throw_error();
        }
    }
    return Ref::checked(PyObject_VectorcallMethod(kSpinWheel.get(), &self, 1, nullptr));
}

}  // namespace qv::engine::sizing
