// cockpit_art.cpp: (being drawn).
#include "pictures.h"
namespace vorth::art {
Canvas draw_cockpit(const PictureSet&) { return Canvas{}; }
}  // namespace vorth::art
