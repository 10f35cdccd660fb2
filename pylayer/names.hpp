// Constant texts and namespace lookups.
//
// Name is an interned text made once, on first use, and kept for the life of
// the process. lookup() resolves a module-level name the way the module's
// own code must see it: in the module's namespace at that moment, then among
// the interpreter's built-in names, else the interpreter's NameError.
#pragma once

#include "pylayer/ref.hpp"

namespace qv {

class Name {
public:
    explicit constexpr Name(const char* text) noexcept : text_(text) {}
    PyObject* get() const;  // borrowed, never null (throws instead)
    const char* text() const noexcept { return text_; }

private:
    const char* text_;
    mutable PyObject* obj_ = nullptr;
};

// `module` is the loaded module object whose namespace is searched.
Ref lookup(PyObject* module, const Name& name);

// The interpreter's own built-in of that name (round, sum, open...) as it
// stands now, or the interpreter's NameError when it has none.
Ref builtin(const Name& name);

}  // namespace qv
