// Placeholder until this operation is built: it refuses every call.
#include "operations.hpp"

namespace qv::engine {

Ref scan_n_numbers_DC(Args) { raise(PyExc_NotImplementedError, "scan_n_numbers_DC is not built yet"); }

}  // namespace qv::engine
