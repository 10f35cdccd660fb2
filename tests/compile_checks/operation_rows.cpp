// Rows of an operation table that must not build, one per QV_CASE, beside a
// table that must (QV_CASE 0). cmake/CompileChecks.cmake compiles each case
// and looks for the compiler's reason.
#include "pylayer/op_table.hpp"

namespace qv::check {

#if QV_CASE == 0
#define CHECK_OPERATIONS(ROW)              \
    ROW(first, single, nullptr, value)     \
    ROW(second, fixed, nullptr, left, right)
#elif QV_CASE == 1
// The Single form takes one argument.
#define CHECK_OPERATIONS(ROW) ROW(first, single, nullptr, left, right)
#elif QV_CASE == 2
// Thirteen parameters: one more than the Fixed form holds.
#define CHECK_OPERATIONS(ROW) ROW(first, fixed, nullptr, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13)
#else
#define CHECK_OPERATIONS(ROW) ROW(first, single, nullptr, value)
#endif

QV_DECLARE_OPERATIONS(CHECK_OPERATIONS)

constexpr char kModule[] = "check";
using Table = OperationTable<kModule, kOperations>;
static_assert(Table::size == static_cast<std::size_t>(Op::count));

#if QV_CASE == 0
static_assert(std::get<1>(kOperations).params[1] == "right");
static_assert(Table::RowType<0>::arity == 1 && Table::RowType<1>::arity == 2);
Ref first(const Params<Op::first>& p) { return Ref::borrow(p.value); }
Ref second(const Params<Op::second>& p) { return Ref::borrow(p.right); }
#elif QV_CASE == 3
// A body reads its arguments by name: a name the row doesn't give is refused.
Ref first(const Params<Op::first>& p) { return Ref::borrow(p.missing_parameter); }
#elif QV_CASE == 4
// A signature longer than the entry points' argument storage.
const Signature kTooLong("check", "too_long",
                         std::array<std::string_view, 13>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
                                                          "12", "13"});
#endif

// The table's entry points and direct paths, made as the modules make them.
const PyMethodDef* kDefs = &Table::entries[0].method_def;
Ref (*const kDirect)(PyObject* const*) = Table::entries[0].direct;

}  // namespace qv::check
