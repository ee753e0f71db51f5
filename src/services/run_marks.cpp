// run_marks.cpp: the marks' shapes and where they go.
#include "services/run_marks.h"

#include <algorithm>
#include <cstdlib>

namespace vorth {
namespace {

// A triangle `height` rows high and `depth` columns deep, its tip at the middle row: one rectangle a row.
// Pointing back (to the left), the tip is at `x`; pointing forward, at `x + depth`.
void add_triangle(std::vector<ViewRect>& shapes, int x, int y, int depth, int height, bool forward) {
    for (int row = 0; row < height; ++row) {
        // 0 at the middle row, the whole depth at the top and bottom rows.
        const int off_middle = std::abs(2 * row - (height - 1));
        const int reach = std::max(1, depth - off_middle * depth / std::max(1, height - 1));
        shapes.push_back({forward ? x : x + depth - reach, y + row, reach, 1});
    }
}

}  // namespace

MarkShape mark_shape(RunMark mark, const ViewRect& picture, int width, int height) {
    MarkShape result;
    if (mark == RunMark::none || picture.height <= 0) return result;
    // A 25th of the picture's height (40 pixels at 1000 rows), never less than 12 pixels nor more than 64.
    const int size = std::clamp(picture.height / 25, 12, 64);
    const int depth = size * 3 / 4, pad = std::max(3, size / 4);
    const int plate_width = 2 * depth + 2 * pad, plate_height = size + 2 * pad;
    ViewRect plate{0, 0, plate_width, plate_height};
    if (picture.x >= plate_width + 2 * pad) {
        plate.x = pad;
        plate.y = picture.y + pad;
    } else if (picture.y >= plate_height + 2 * pad) {
        plate.x = picture.x + pad;
        plate.y = pad;
    } else {
        plate.x = picture.x + pad;
        plate.y = picture.y + pad;
    }
    if (plate.x + plate.width > width || plate.y + plate.height > height) return result;
    result.plate = plate;
    const int x = plate.x + pad, y = plate.y + pad;
    switch (mark) {
        case RunMark::rewinding:
            add_triangle(result.shapes, x, y, depth, size, false);
            add_triangle(result.shapes, x + depth, y, depth, size, false);
            break;
        case RunMark::fast:
            add_triangle(result.shapes, x, y, depth, size, true);
            add_triangle(result.shapes, x + depth, y, depth, size, true);
            break;
        case RunMark::slow: add_triangle(result.shapes, x + depth / 2, y, depth, size, true); break;
        case RunMark::paused: {
            const int bar = std::max(2, size / 3), gap = std::max(2, size / 4);
            const int left = x + depth - gap / 2 - bar;
            result.shapes.push_back({left, y, bar, size});
            result.shapes.push_back({left + bar + gap, y, bar, size});
            break;
        }
        case RunMark::none: break;
    }
    return result;
}

const char* mark_name(RunMark mark) {
    switch (mark) {
        case RunMark::rewinding: return "rewinding";
        case RunMark::paused: return "paused";
        case RunMark::slow: return "slow motion";
        case RunMark::fast: return "fast-forward";
        case RunMark::none: break;
    }
    return "";
}

}  // namespace vorth
