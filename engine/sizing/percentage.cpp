// Placeholder until this operation is built: it refuses every call.
#include "operations.hpp"

namespace qv::engine {

Ref Quorvex_Percentage(Args) { raise(PyExc_NotImplementedError, "Quorvex_Percentage is not built yet"); }
Ref Quorvex_Optimal_Base_Unit(Args) { raise(PyExc_NotImplementedError, "Quorvex_Optimal_Base_Unit is not built yet"); }

}  // namespace qv::engine
