// Placeholder until this operation is built: it refuses every call.
#include "operations.hpp"

namespace qv::engine {

Ref Quorvex_Strategy(Args) { raise(PyExc_NotImplementedError, "Quorvex_Strategy is not built yet"); }

}  // namespace qv::engine
