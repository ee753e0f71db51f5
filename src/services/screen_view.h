// screen_view.h: how the machine's display is shown on a modern screen: the 4:3 shape of a CRT, the fit
// into a window, sharp integer prescaling, colours, and the screenshot images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "services/png_io.h"

namespace vorth {

// The picture's frame at scale 1: 4:3, as a 320 x 200 display was shown on a CRT.
constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;

struct ViewRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ViewRect&) const = default;
};

// Where the picture goes in a window of the given size: the largest 4:3 rectangle, centred (letterboxed).
// With `integer_scale` (any value above 0) only whole multiples of 320 x 240 are used, the largest that
// fits; a window smaller than 320 x 240 gets the plain fit.
ViewRect fit_picture(int window_width, int window_height, int integer_scale);

// The size a window opens at on a desktop whose usable area is `usable_width` x `usable_height` (0 when
// unknown). With `integer_scale` N above 0: N x 320 x 240, less N while it does not fit. With 0: 1334 x
// 1000 where that fits, a picture of 1000 rows in which each of the display's 200 lines is five whole
// rows; else 3 x 320 x 240 (whose lines are 3.6 rows, blended), less while it does not fit.
struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};
WindowSize opening_window_size(int usable_width, int usable_height, int integer_scale);

// The display of the machine as 0xRRGGBB pixels of its own size (320 x 200 or 640 x 200), `blink_on`
// being the phase of the text cursor and blinking characters. Only display rows [first_row, end_row) are
// made anew (in text mode, the rows of text that hold them); the others keep what an earlier call left
// there.
struct DisplayPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
void render_display(const Machine& machine, bool blink_on, std::vector<uint8_t>& indices, DisplayPicture& picture,
                    int first_row = 0, int end_row = 200);

// Scales a picture to any size by area averaging: each output pixel takes the colours of the display
// pixels it covers, in proportion. Enlarged, a display pixel becomes a block of whole output pixels with
// at most one blended row and column at its edges: sharp, and without the uneven widths of plain
// nearest-neighbour scaling. The weights depend only on the two sizes and are kept between calls.
class AreaScaler {
public:
    // Takes the picture to be scaled to width x height and returns the output rows [first, end) that
    // differ from those of the picture taken before (all of them after a change of size). Only display
    // rows [first_row, end_row) are looked at: the caller knows the others are as they were.
    struct Rows {
        int first = 0, end = 0;
    };
    // Likewise only display columns [first_column, end_column) of those rows may have changed.
    Rows take(const DisplayPicture& picture, int width, int height, int first_row = 0, int end_row = 1 << 30,
              int first_column = 0, int end_column = 1 << 30);
    // The output columns [first, end) that cover the display columns the last take looked at.
    Rows columns() const { return columns_; }
    // The same output rows as runs of rows that changed, without the unchanged rows between them (the
    // cockpit's instruments change in bands down the screen).
    std::vector<Rows> changed_bands(Rows rows) const;
    // Writes output rows [first, end) of the picture taken last into `out` (where row `first` goes), rows
    // `pitch` pixels apart, as 0xFFRRGGBB; only output columns [columns.first, columns.end), at their own
    // places in each row.
    void write_rows(Rows rows, uint32_t* out, int pitch, Rows columns = {0, 1 << 30}) const;
    // Both at once, for the whole picture.
    void scale(const DisplayPicture& picture, int width, int height, uint32_t* out, int pitch);

private:
    // The display pixels one output pixel covers, from `first` on, and their weights in 1/65536 (which
    // add up to 65536); for the common case of two, also the second's weight in 1/256.
    struct Span {
        int first = 0;
        std::vector<uint32_t> weights;
        uint32_t second_256 = 0;
    };
    static std::vector<Span> spans(int source, int output);
    void scale_row_across(int y);

    int source_width_ = 0, source_height_ = 0, width_ = 0, height_ = 0;
    std::vector<Span> across_, down_;
    std::vector<uint32_t> source_;  // the picture taken last
    std::vector<uint32_t> rows_;    // each of its rows scaled across, unless whole multiples suffice
    int multiple_ = 0;              // output pixels across for each display pixel when that is whole
    std::vector<uint8_t> changed_;  // 1 for each display row that the last take changed
    Rows columns_;                  // the output columns the last take scaled
};

// The display at the 4:3 shape in whole pixels: 960 x 720 for the 320 x 200 graphics mode, 1280 x 960 for
// the 640 x 200 text mode, scaled by area averaging.
RgbImage screenshot_image(const Machine& machine, bool blink_on);

// The display as an 8-bit paletted image (the index is the colour number of the mode), for snapshots.
IndexedImage snapshot_image(const Machine& machine);

// Saves `png` (a PNG file's bytes) as the first free "shot0001.png" ... "shot9999.png" (or another
// PREFIXNNNN.png) in `directory`: a new file each time, never over another (a name taken by a file or a
// link is passed over), and never an empty or partial file. The path saved, or empty with a message
// naming the reason.
std::filesystem::path save_screenshot(const std::filesystem::path& directory, std::string_view png, std::string& error,
                                      const char* prefix = "shot");

}  // namespace vorth
