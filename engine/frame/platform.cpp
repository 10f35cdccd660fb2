#include "engine/frame/platform.hpp"

#if defined(_WIN32)

#include <windows.h>

namespace qv::platform {

// In the coordinates of the host process's own DPI awareness, the ones its
// clicks use as well; which awareness that is stays the host's choice, so the
// engine never sets it.
bool primary_screen_size(ScreenSize& size, std::string& error) {
    size.width = GetSystemMetrics(SM_CXSCREEN);
    size.height = GetSystemMetrics(SM_CYSCREEN);
    if (size.width <= 0 || size.height <= 0) {
        error = "the primary screen's size could not be read";
        return false;
    }
    return true;
}

}  // namespace qv::platform

#else

#include <dlfcn.h>

#include <cstdlib>

namespace qv::platform {

namespace {

// libX11 is opened at call time, so that the module has no link-time
// dependency on it and loads on machines without X.
struct X11 {
    using OpenDisplay = void* (*)(const char*);
    using DefaultScreen = int (*)(void*);
    using DisplayDimension = int (*)(void*, int);
    using CloseDisplay = int (*)(void*);

    void* library = nullptr;
    OpenDisplay open_display = nullptr;
    DefaultScreen default_screen = nullptr;
    DisplayDimension display_width = nullptr;
    DisplayDimension display_height = nullptr;
    CloseDisplay close_display = nullptr;

    bool load() {
        if (library != nullptr) {
            return true;
        }
        void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            return false;
        }
        open_display = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
        default_screen = reinterpret_cast<DefaultScreen>(dlsym(lib, "XDefaultScreen"));
        display_width = reinterpret_cast<DisplayDimension>(dlsym(lib, "XDisplayWidth"));
        display_height = reinterpret_cast<DisplayDimension>(dlsym(lib, "XDisplayHeight"));
        close_display = reinterpret_cast<CloseDisplay>(dlsym(lib, "XCloseDisplay"));
        if (!open_display || !default_screen || !display_width || !display_height || !close_display) {
            dlclose(lib);
            return false;
        }
        library = lib;  // kept open for the life of the process
        return true;
    }
};

X11 x11;

}  // namespace

bool primary_screen_size(ScreenSize& size, std::string& error) {
    const char* display_name = std::getenv("DISPLAY");
    if (!x11.load()) {
        error = "no display could be opened: libX11.so.6 is not available (DISPLAY=";
        error += display_name ? display_name : "";
        error += ")";
        return false;
    }
    void* display = x11.open_display(nullptr);
    if (display == nullptr) {
        if (display_name == nullptr || *display_name == '\0') {
            error = "no display could be opened: DISPLAY is not set";
        } else {
            error = std::string("no display could be opened at DISPLAY=") + display_name;
        }
        return false;
    }
    const int screen = x11.default_screen(display);
    size.width = x11.display_width(display, screen);
    size.height = x11.display_height(display, screen);
    x11.close_display(display);
    return true;
}

}  // namespace qv::platform

#endif
