// The one place where the engine calls the operating system directly.
#pragma once

#include <string>

namespace qv::platform {

struct ScreenSize {
    long width = 0;
    long height = 0;
};

// The primary screen's size in pixels. On failure returns false and puts a
// message for the user into `error`.
bool primary_screen_size(ScreenSize& size, std::string& error);

}  // namespace qv::platform
