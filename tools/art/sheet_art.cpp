// sheet_art.cpp: (being drawn).
#include "pictures.h"
namespace vorth::art {
Canvas draw_sprite_sheet(const PictureSet&) { return Canvas{}; }
}  // namespace vorth::art
