// run_marks.h: the marks an interactive host shows over a corner of its window while the run is not played
// at the PC's pace: rewinding, paused, slow motion, fast-forward. Each is a few rectangles of one colour on
// a dark plate, sized by the picture so that it is legible at any window size, in the letterbox's band
// beside the picture when that has room for it, else over the picture's corner (where the plate keeps it
// seen on any picture). They are the window's, never the program's: no screenshot shows them.
#pragma once

#include <vector>

#include "services/screen_view.h"

namespace vorth {

enum class RunMark {
    none,
    rewinding,  // two triangles pointing back
    paused,     // two upright bars
    slow,       // one triangle pointing forward
    fast,       // two triangles pointing forward
};

// The mark's colour (amber) and its plate's (black), 0xRRGGBB.
constexpr unsigned kMarkColour = 0xFFCC66, kMarkPlateColour = 0x000000;

struct MarkShape {
    ViewRect plate;                // empty for RunMark::none, or when the window is too small to hold it
    std::vector<ViewRect> shapes;  // inside the plate
};

// The mark for a picture at `picture` in a window of `width` x `height` pixels.
MarkShape mark_shape(RunMark mark, const ViewRect& picture, int width, int height);

// The mark's name as the title and the page say it ("rewinding", ...; empty for none).
const char* mark_name(RunMark mark);

}  // namespace vorth
