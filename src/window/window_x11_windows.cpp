// window_x11_windows.cpp: on Windows there is no X display to lose: the window's own events tell when it
// closes, and fullscreen is always at hand.
#include "window/window_sdl.h"

namespace vorth::window {

void watch_x11_connection(SDL_Window*) {}
bool x11_window_size(SDL_Window*, int&, int&) { return false; }
bool x11_fullscreen_possible(SDL_Window*) { return true; }
void set_lost_display_status(int) {}
bool x11_window_lost() { return false; }
void keep_gl_driver_loaded() {}

}  // namespace vorth::window
