// The two call forms of the modules' operations, and their entry points.
//
// Single: one positional argument (METH_O); the interpreter itself refuses
// every other call with its own texts.
// Fixed: a fixed list of parameters, each by position or by name, none
// optional; refused calls get exactly the interpreter's argument texts.
//
// Every operation's body is a function that takes borrowed arguments and
// returns a Ref or throws PythonError. The entry points below are the only
// places where C++ meets the interpreter's calling convention: they catch
// everything, add the "<module>.<operation>" traceback entry and return null.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "pylayer/ref.hpp"

namespace qv {

inline constexpr std::size_t kMaxParams = 12;

struct Signature {
    Signature(const char* module, const char* name, std::initializer_list<const char*> params);

    const char* module;
    const char* name;
    std::string qualname;          // "<module>.<name>", the traceback entry
    std::size_t count = 0;
    std::array<const char*, kMaxParams> params{};
    // Interned parameter names, made on first use.
    mutable std::array<PyObject*, kMaxParams> names{};
};

// Borrowed arguments of one call, in parameter order.
struct Args {
    PyObject* const* items;
    PyObject* operator[](std::size_t i) const noexcept { return items[i]; }
};

using FixedBody = Ref (*)(Args);
using SingleBody = Ref (*)(PyObject*);

// Fills out[0..count) from a METH_VARARGS | METH_KEYWORDS call, or raises the
// interpreter's TypeError for a call that doesn't fit.
void parse_fixed(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out);

PyObject* run_fixed(const Signature& sig, PyObject* args, PyObject* kwargs, FixedBody body) noexcept;
PyObject* run_single(const Signature& sig, PyObject* arg, SingleBody body) noexcept;

// Runs a body as if it had been called through its entry point, for the
// direct path of one operation calling another: an error gets the same
// traceback entry and then unwinds further.
Ref run_fixed_direct(const Signature& sig, Args args, FixedBody body);
Ref run_single_direct(const Signature& sig, PyObject* arg, SingleBody body);

}  // namespace qv
