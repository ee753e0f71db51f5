// scenery_art.cpp: (being drawn).
#include "pictures.h"
namespace vorth::art {
Canvas draw_scenery_a(const PictureSet&) { return Canvas{}; }
Canvas draw_scenery_b(const PictureSet&) { return Canvas{}; }
Canvas draw_base_a(const PictureSet&) { return Canvas{}; }
Canvas draw_base_b(const PictureSet&) { return Canvas{}; }
}  // namespace vorth::art
