// The engine's desktop facility, bound in the namespace as `screen`: an
// object whose size() gives the primary screen's (width, height) in pixels.
#pragma once

#include "pylayer/ref.hpp"

namespace qv::engine {

Ref make_screen();

}  // namespace qv::engine
