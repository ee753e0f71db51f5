// text_art.cpp: (being drawn).
#include "pictures.h"
namespace vorth::art {
Canvas draw_crawl_frame(const PictureSet&) { return Canvas{}; }
Canvas draw_story_page1(const PictureSet&) { return Canvas{}; }
Canvas draw_story_page2(const PictureSet&) { return Canvas{}; }
Canvas draw_instructions(const PictureSet&) { return Canvas{}; }
}  // namespace vorth::art
