// x_destroy_window.cpp: destroys a window of another X client, as a window manager or a stray program can
// (x_destroy_window WINDOW_ID). Used by the window tests.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: x_destroy_window WINDOW_ID\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("x_destroy_window: no X display\n", stderr);
        return 1;
    }
    XDestroyWindow(display, Window(std::strtoul(argv[1], nullptr, 0)));
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
