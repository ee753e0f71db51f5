// window_x11.cpp: a window whose X connection is lost (the server ends, or another client kills it) or
// that another client destroys stops the session with the window's "closed" status, instead of Xlib
// ending the process with status 1.
#include "services/stop_signals.h"
#include "window/window_sdl.h"

// After our own headers, so that Xlib's macros (None, Status, True, ...) cannot reach them.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace vorth::window {
namespace {

using ExitHandler = void (*)(::Display*, void*);
using SetExitHandler = void (*)(::Display*, ExitHandler, void*);
using IoErrorHandler = int (*)(::Display*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using ErrorHandler = int (*)(::Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

std::atomic<bool> g_window_lost{false};
std::atomic<int> g_lost_display_status{kExitSessionClosed};
constexpr double kLostDisplaySeconds = 5;
::Display* g_window_display = nullptr;  // the connection whose loss the host takes in its stride
::Window g_window = 0;
ErrorHandler g_previous_error_handler = nullptr;

void window_lost(const char* why) {
    if (!g_window_lost.exchange(true)) std::fprintf(stderr, "vorth: %s\n", why);
}

// libX11 1.7 and later call a display's exit handler after its I/O error handler; when the exit handler
// returns, the connection stays dead but the program goes on, and every later call on it returns at once.
// The host sees the flag at its next look at the window's events and ends the run as for a closed window.
void connection_lost(::Display*, void*) {
    g_window_lost = true;
    // Whatever SDL call is under way may go on waiting for an answer that never comes: the session is
    // given a few seconds to end as for a closed window, then ended. A stop signal meanwhile (a logout
    // sends one as the display goes) only asks it to stop: the run is kept first.
    bound_session_end(kLostDisplaySeconds, g_lost_display_status);
}

// Every connection's I/O error handler. For the window's own connection the exit handler above follows;
// for any other that SDL keeps (where Xlib would end the process after this), the session ends here with
// the closed status.
int io_error(::Display* display) {
    window_lost("the connection to the X display was lost");
    if (display == g_window_display) return 0;
    std::fflush(nullptr);
    _exit(kExitSessionClosed);
}

// A request on the window after another client destroyed it fails; the window is gone, which ends the
// session as closing it does. Every other error goes on to the handler that SDL set.
int x_error(::Display* display, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == g_window) {
        window_lost("the window was destroyed");
        return 0;
    }
    return g_previous_error_handler ? g_previous_error_handler(display, error) : 0;
}

}  // namespace

void watch_x11_connection(SDL_Window* window) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!window || !driver || std::strcmp(driver, "x11") != 0) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // SDL has loaded libX11 already; the handlers are set through that same library.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    const auto set_exit_handler = reinterpret_cast<SetExitHandler>(dlsym(x11, "XSetIOErrorExitHandler"));
    const auto set_io_error_handler = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"));
    const auto set_error_handler = reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler"));
    if (set_exit_handler) {
        g_window_display = info.info.x11.display;
        set_exit_handler(g_window_display, connection_lost, nullptr);
    }
    if (set_io_error_handler) set_io_error_handler(io_error);
    g_window = info.info.x11.window;
    if (set_error_handler) g_previous_error_handler = set_error_handler(x_error);
    dlclose(x11);
}

namespace {

// The window's X display and window, when it is an X11 one.
bool x11_handles(SDL_Window* window, ::Display*& display, ::Window& xwindow) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!window || !driver || std::strcmp(driver, "x11") != 0) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display && xwindow;
}

// A function of the libX11 that SDL loaded.
template <typename Function>
Function x11_function(const char* name) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return nullptr;
    const auto function = reinterpret_cast<Function>(dlsym(x11, name));
    dlclose(x11);  // SDL keeps it loaded
    return function;
}

}  // namespace

bool x11_window_size(SDL_Window* window, int& width, int& height) {
    ::Display* display = nullptr;
    ::Window xwindow = 0;
    if (x11_window_lost() || !x11_handles(window, display, xwindow)) return false;
    using GetAttributes = int (*)(::Display*, ::Window, XWindowAttributes*);
    const auto get_attributes = x11_function<GetAttributes>("XGetWindowAttributes");
    XWindowAttributes attributes{};
    if (!get_attributes || !get_attributes(display, xwindow, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return width > 0 && height > 0;
}

bool x11_fullscreen_possible(SDL_Window* window) {
    ::Display* display = nullptr;
    ::Window xwindow = 0;
    if (x11_window_lost() || !x11_handles(window, display, xwindow)) return true;
    using InternAtom = Atom (*)(::Display*, const char*, int);
    using GetProperty = int (*)(::Display*, ::Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    const auto intern_atom = x11_function<InternAtom>("XInternAtom");
    const auto get_property = x11_function<GetProperty>("XGetWindowProperty");
    const auto free_data = x11_function<Free>("XFree");
    if (!intern_atom || !get_property || !free_data) return true;
    // A window manager that makes windows fullscreen on request (as SDL asks it to) announces itself by
    // this property of the root window: a window of its own.
    const Atom check = intern_atom(display, "_NET_SUPPORTING_WM_CHECK", 1);
    if (check == 0) return false;  // never interned: no such window manager ever ran on this display
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const bool read = get_property(display, DefaultRootWindow(display), check, 0, 1, 0, XA_WINDOW, &type, &format,
                                   &count, &left, &data) == Success;
    const bool announced = read && type == XA_WINDOW && format == 32 && count == 1;
    if (data) free_data(data);
    return announced;
}

void set_lost_display_status(int status) { g_lost_display_status = status; }

bool x11_window_lost() { return g_window_lost; }

void keep_gl_driver_loaded() {
#if defined(__SANITIZE_ADDRESS__)
    // SDL unloads the GL driver when it quits, before the leak checker looks: the blocks the driver still
    // held would be reported as leaks from nameless code, not to be told from a leak of ours. Kept mapped
    // to the end, the driver's own data still reaches them, and a real leak of ours is still reported.
    dl_iterate_phdr(
        [](dl_phdr_info* module, size_t, void*) {
            const char* name = module->dlpi_name;
            if (name &&
                (std::strstr(name, "libGL") || std::strstr(name, "libEGL") || std::strstr(name, "_dri.so") ||
                 std::strstr(name, "libgallium") || std::strstr(name, "libLLVM") || std::strstr(name, "libglapi")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

}  // namespace vorth::window
