// intro_art.cpp: (being drawn).
#include "pictures.h"
namespace vorth::art {
Canvas draw_intro_background(const PictureSet&) { return Canvas{}; }
Canvas draw_intro_sheet(const PictureSet&) { return Canvas{}; }
}  // namespace vorth::art
