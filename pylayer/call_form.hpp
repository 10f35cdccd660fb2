// The two call forms of the modules' operations, and their entry points.
//
// Single: one positional argument (METH_O); the interpreter itself refuses
// every other call with its own texts.
// Fixed: a fixed list of parameters, each by position or by name, none
// optional; refused calls get exactly the interpreter's argument texts.
//
// Every operation's body is a function that takes its borrowed arguments as
// a struct of named parameters and returns a Ref or throws PythonError. The
// entry points below are the only places where C++ meets the interpreter's
// calling convention: they catch everything, add the "<module>.<operation>"
// traceback entry and return null. A thread that the interpreter ends while
// it waits for the lock unwinds through them untouched (error.hpp), which is
// why they are not noexcept.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "pylayer/ref.hpp"

namespace qv {

// The most parameters an operation of the Fixed form may have; a longer list
// stops the build (see Signature and pylayer/op_table.hpp).
inline constexpr std::size_t kMaxParams = 12;

struct Signature {
    template <std::size_t N>
    Signature(const char* module_name, const char* op_name, const std::array<std::string_view, N>& param_list)
        : Signature(module_name, op_name, param_list.data(), N) {
        static_assert(N <= kMaxParams, "an operation takes at most kMaxParams parameters");
    }

    const char* module;
    const char* name;
    std::string qualname;          // "<module>.<name>", the traceback entry
    std::size_t count = 0;
    std::array<std::string_view, kMaxParams> params{};
    // Interned parameter names, made on first use.
    mutable std::array<PyObject*, kMaxParams> names{};

private:
    Signature(const char* module_name, const char* op_name, const std::string_view* param_list, std::size_t n);
};

// The number of parameters of an operation whose parameters struct is P: a
// struct of borrowed PyObject* members, one per parameter, in order.
template <class P>
inline constexpr std::size_t kParamCount = sizeof(P) / sizeof(PyObject*);

// P from borrowed arguments in parameter order.
template <class P, std::size_t... I>
P params_from(PyObject* const* items, std::index_sequence<I...>) {
    return P{items[I]...};
}
template <class P>
P params_from(PyObject* const* items) {
    return params_from<P>(items, std::make_index_sequence<kParamCount<P>>{});
}

template <class P>
using Body = Ref (*)(const P&);

// Fills out[0..count) from a METH_VARARGS | METH_KEYWORDS call, or raises the
// interpreter's TypeError for a call that doesn't fit. An argument taken from
// `kwargs` is held in `held` (as many entries as `out`) the moment it is
// found: looking up the next name compares keys, which may run code that
// changes the dict.
void parse_fixed(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out, Ref* held);

// Sets the interpreter's error from the exception being handled and adds the
// traceback entry of `sig`: the way out of an entry point that failed.
void fail_entry(const Signature& sig);

template <class P>
PyObject* run_fixed(const Signature& sig, PyObject* args, PyObject* kwargs, Body<P> body) {
    try {
        std::array<PyObject*, kParamCount<P>> items{};
        // The keyword dict may be the caller's own (a functools.partial
        // passes its keywords on as they are), and code run by the lookups
        // or by the body may change it: the arguments taken from it are
        // held for the call. Those given by position stay in `args`, which
        // the caller holds and nothing can change.
        std::array<Ref, kParamCount<P>> held;
        parse_fixed(sig, args, kwargs, items.data(), held.data());
        return body(params_from<P>(items.data())).release();
    } catch (...) {
        if (holds_no_thread_state()) {
            throw;
        }
        fail_entry(sig);
    }
    return nullptr;
}

template <class P>
PyObject* run_single(const Signature& sig, PyObject* arg, Body<P> body) {
    static_assert(kParamCount<P> == 1);
    try {
        return body(P{arg}).release();
    } catch (...) {
        if (holds_no_thread_state()) {
            throw;
        }
        fail_entry(sig);
    }
    return nullptr;
}

// Runs a body as if it had been called through its entry point, for the
// direct path of one operation calling another: an error gets the same
// traceback entry and then unwinds further.
template <class P>
Ref run_direct(const Signature& sig, const P& params, Body<P> body) {
    try {
        return body(params);
    } catch (const PythonError&) {
        add_traceback(sig.qualname.c_str(), sig.module);
        throw;
    }
}

}  // namespace qv
