// menu_art.cpp: (being drawn).
#include "pictures.h"
namespace vorth::art {
Canvas draw_menu_first(const PictureSet&) { return Canvas{}; }
Canvas draw_menu(const PictureSet&) { return Canvas{}; }
}  // namespace vorth::art
