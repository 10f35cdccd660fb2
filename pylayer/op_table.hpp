// A module's operation table, and everything that is derived from it.
//
// A module writes its operations once, as the rows of one list macro, in the
// order in which its load binds them:
//
//     #define MODULE_OPERATIONS(ROW)
//         ROW(name, form, doc, parameter, parameter, ...)
//
// and expands it with QV_DECLARE_OPERATIONS(MODULE_OPERATIONS) (the QV_OP_*
// macros at the end of this file) into
//     enum class Op { name, ..., count };           the row's position
//     template <> struct Params<Op::name> { ... };  one member per parameter
//     Ref name(const Params<Op::name>& p);          the body, read by name
//     inline constexpr auto kOperations = std::tuple{Row...};
// The name is written once, so the enumerator, the text, the body and the row
// cannot drift apart, and a row sits where its enumerator says. A parameter
// list that the form doesn't allow stops the build (Row's assertions).
//
// OperationTable then makes, for every row, one Entry: the signature, the
// method definition with the entry point of its form, the direct path of
// one operation calling another, and the arity.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "pylayer/call_form.hpp"

namespace qv {

enum class Form {
    single,  // one positional argument
    fixed,   // a fixed list of parameters, each by position or by name
};

// The names in a parameter list as the preprocessor spells it out
// ("casino, table, currency").
template <std::size_t N>
consteval std::array<std::string_view, N> split_names(std::string_view list) {
    std::array<std::string_view, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        while (!name.empty() && name.front() == ' ') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        names[i] = name;
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return names;
}

// One row: the operation's name, its call form, its doc text (or null), its
// parameter names and its body.
template <Form F, class P>
struct Row {
    using Params = P;
    static constexpr Form form = F;
    static constexpr std::size_t arity = kParamCount<P>;

    static_assert(std::is_aggregate_v<P> && sizeof(P) == arity * sizeof(PyObject*),
                  "a parameters struct holds one PyObject* per parameter and nothing else");
    static_assert(F != Form::single || arity == 1, "an operation of the Single form takes exactly one parameter");
    static_assert(F != Form::fixed || (arity >= 1 && arity <= kMaxParams),
                  "an operation of the Fixed form takes 1 to kMaxParams parameters");

    consteval Row(const char* op_name, const char* op_doc, std::string_view param_list, Body<P> op_body)
        : name(op_name), doc(op_doc), params(split_names<arity>(param_list)), body(op_body) {}

    const char* name;
    const char* doc;
    std::array<std::string_view, arity> params;
    Body<P> body;
};

// Everything derived from the rows `Rows` (a std::tuple of Row) of the module
// named `Module`.
template <const char* Module, const auto& Rows>
struct OperationTable {
    static constexpr std::size_t size = std::tuple_size_v<std::remove_cvref_t<decltype(Rows)>>;

    template <std::size_t I>
    using RowType = std::tuple_element_t<I, std::remove_cvref_t<decltype(Rows)>>;

    template <std::size_t I>
    static constexpr const RowType<I>& row() {
        return std::get<I>(Rows);
    }

    // Everything the module uses of one row, in one place.
    struct Entry {
        Signature signature;
        // The method definition, with the entry point that the row's form
        // asks for. It lives as long as the process: the functions made
        // from it at load keep a pointer to it.
        PyMethodDef method_def;
        // The row's body run directly on borrowed arguments in parameter
        // order (as many as `arity`).
        Ref (*direct)(PyObject* const* args);
        std::size_t arity;
    };

    template <std::size_t I>
    static PyObject* fixed_entry(PyObject*, PyObject* args, PyObject* kwargs) {
        return run_fixed(entries[I].signature, args, kwargs, row<I>().body);
    }

    template <std::size_t I>
    static PyObject* single_entry(PyObject*, PyObject* arg) {
        return run_single(entries[I].signature, arg, row<I>().body);
    }

    template <std::size_t I>
    static Ref direct(PyObject* const* args) {
        using P = typename RowType<I>::Params;
        return run_direct(entries[I].signature, params_from<P>(args), row<I>().body);
    }

    template <std::size_t I>
    static constexpr PyMethodDef method_def() {
        if constexpr (RowType<I>::form == Form::single) {
            return {row<I>().name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&single_entry<I>)),
                    METH_O, row<I>().doc};
        } else {
            return {row<I>().name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fixed_entry<I>)),
                    METH_VARARGS | METH_KEYWORDS, row<I>().doc};
        }
    }

    template <std::size_t I>
    static Entry make_entry() {
        return {Signature(Module, row<I>().name, row<I>().params), method_def<I>(), &direct<I>, RowType<I>::arity};
    }
    template <std::size_t... I>
    static std::array<Entry, size> make_entries(std::index_sequence<I...>) {
        return {make_entry<I>()...};
    }
    static inline std::array<Entry, size> entries = make_entries(std::make_index_sequence<size>{});

    // Row i's function object, as a module binds it at load: bound to no
    // instance (__self__ is None), with __module__ `module_name`.
    static Ref function(std::size_t i, PyObject* module_name) {
        return Ref::checked(PyCFunction_NewEx(&entries[i].method_def, nullptr, module_name));
    }
};

}  // namespace qv

// The expansions of a module's row list (see the top of this file). They use
// the names Op, Params and the bodies of the namespace they are expanded in.
#define QV_OP_ENUMERATOR(name, form, doc, ...) name,
#define QV_OP_PARAMS(name, form, doc, ...) \
    template <>                            \
    struct Params<Op::name> {              \
        using Arg = PyObject*;             \
        Arg __VA_ARGS__;                   \
    };
#define QV_OP_BODY(name, form, doc, ...) Ref name(const Params<Op::name>& p);
#define QV_OP_ROW(name, form, doc, ...) \
    ::qv::Row<::qv::Form::form, Params<Op::name>>{#name, doc, #__VA_ARGS__, &name},

// Everything a module derives from its row list, in the namespace where it
// is expanded: the enum, the parameter structs, the bodies' declarations and
// the rows themselves.
#define QV_DECLARE_OPERATIONS(OPERATIONS)                                       \
    enum class Op { OPERATIONS(QV_OP_ENUMERATOR) count };                       \
    /* The arguments of one call of an operation, borrowed, by parameter name. */ \
    template <Op>                                                               \
    struct Params;                                                              \
    OPERATIONS(QV_OP_PARAMS)                                                    \
    OPERATIONS(QV_OP_BODY)                                                      \
    inline constexpr auto kOperations = std::tuple{OPERATIONS(QV_OP_ROW)};
