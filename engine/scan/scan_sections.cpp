// Placeholder until this operation is built: it refuses every call.
#include "operations.hpp"

namespace qv::engine {

Ref scan_n_sections(Args) { raise(PyExc_NotImplementedError, "scan_n_sections is not built yet"); }

}  // namespace qv::engine
