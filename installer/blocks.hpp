// The four texts that the install adds to Rulvanta's page and script.
#pragma once

#include "pylayer/ref.hpp"

namespace qv::installer {

// code1..code4 as interpreter texts, in that order (index 0..3).
Ref block_text(int index);

}  // namespace qv::installer
