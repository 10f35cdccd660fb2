// Calls whose argument count must stop the build, one per QV_CASE, beside
// calls that must build (QV_CASE 0). cmake/CompileChecks.cmake compiles each
// case and looks for the compiler's reason.
#include "pylayer/pyops.hpp"

namespace qv::check {

inline const Name kMethod("method");
inline const Name kKeyword("keyword");

void calls(PyObject* f, PyObject* a) {
#if QV_CASE == 0
    // None, one, and as many as a call may pass.
    call(f);
    call(f, {});
    call(f, {a});
    call(f, {a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a});
    call_method(f, kMethod, {});
    call_method(f, kMethod, {a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a});
    call_with_keyword(f, {a, a, a, a, a, a, a, a, a, a, a, a, a, a, a}, kKeyword, a);
#elif QV_CASE == 1
    // Seventeen arguments: one more than a call passes.
    call(f, {a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a});
#elif QV_CASE == 2
    call_method(f, kMethod, {a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a});
#elif QV_CASE == 3
    // Sixteen positional arguments and the keyword one.
    call_with_keyword(f, {a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a}, kKeyword, a);
#endif
}

}  // namespace qv::check
