// crt_look.h: the picture as a colour monitor of the time showed it: scanlines, the beam's spread across a
// line, and the phosphor's glow that fades after the beam has passed. A stage of its own beside the sharp
// area scaler, built from tables made once for each size, so that drawing a frame is integer work only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "services/screen_view.h"

namespace vorth {

// How the window and the page show the picture: sharp square pixels (the default), or a CRT.
enum class Look { sharp, crt };

// "sharp" or "crt"; nothing for any other word.
std::optional<Look> parse_look(std::string_view word);
const char* look_name(Look look);

class CrtLook {
public:
    using Rows = AreaScaler::Rows;

    CrtLook();
    // Takes the picture as it is shown at `seconds` (the host's wall clock: the glow fades on it, by whole
    // refreshes of 60 Hz since the last take, whether or not the picture changed), to be shown width x
    // height, and returns the output rows [first, end) that differ from what the last take gave: rows of
    // the picture that changed, and rows whose phosphor is still fading. Only display rows
    // [first_row, end_row) and columns [first_column, end_column) are looked at for changes; the others are
    // as they were. After a change of size, or after reset(), everything is made anew, with no fade.
    Rows take(const DisplayPicture& picture, int width, int height, double seconds, int first_row = 0,
              int end_row = 1 << 30, int first_column = 0, int end_column = 1 << 30);
    // The output columns [first, end) that the last take changed.
    Rows columns() const { return columns_; }
    // The runs of output rows within `rows` that the last take changed.
    std::vector<Rows> changed_bands(Rows rows) const;
    // The output columns [first, end) that the last take changed within output rows `band` (a band's
    // own, at most columns()).
    Rows band_columns(Rows band) const;
    // How write_rows lays out a pixel: 0xFFRRGGBB (a window's image), or R, G, B, 255 bytes (a canvas's).
    enum class Pixels { xrgb, rgba_bytes };
    // Writes output rows [first, end) into `out` (where row `first` goes), rows `pitch` pixels apart; only
    // output columns [columns.first, columns.end), at their places in each row, `out` holding each row from
    // column `out_column` on (0: whole rows; columns.first: just the columns written). `changed_only`: within
    // those, only the columns of each row that the last take changed (into an image that holds the last
    // picture: the window's own), where the whole band would be written otherwise.
    void write_rows(Rows rows, uint32_t* out, int pitch, Rows columns = {0, 1 << 30}, Pixels pixels = Pixels::xrgb,
                    int out_column = 0, bool changed_only = false) const;
    // True while a pixel that went darker still glows: the picture must be shown again at the next
    // refresh even when the display does not change.
    bool fading() const { return fading_rows_ > 0; }
    // Forgets what was taken: the next take makes the whole picture anew.
    void reset() { source_.clear(); }

    // How strong the look is at this output height: 1 with three output rows or more to a display line,
    // falling to 0 (no scanlines, only the beam's spread) at two rows.
    static int scanline_strength_256(int source_height, int height);

private:
    void build_tables(int source_width, int source_height, int width, int height);
    void build_row_tables(int source_height, int height);
    void make_beam_row(int y, int first, int end);
    // True when display rows [first_row, end_row), columns [first_column, end_column) differ from the
    // picture taken last.
    bool picture_changed(const DisplayPicture& picture, int first_row, int end_row, int first_column,
                         int end_column) const;

    int source_width_ = 0, source_height_ = 0, width_ = 0, height_ = 0;

    // Across: for each output column, the display pixel under its centre, the weight of the next one when
    // the column straddles two (1/256), and how much the left and right neighbours' light spreads into it.
    struct Column {
        int pixel = 0;
        uint16_t next_256 = 0;
        uint16_t left_256 = 0, right_256 = 0;
    };
    std::vector<Column> across_;
    // The output column after each display pixel's last, and whether each pixel is a run of whole columns.
    std::vector<int> pixel_end_;
    bool runs_ = false;
    static uint32_t spread_column(const uint32_t* glow, const Column& column);
    // Down: each output row shows its own display line and the nearer neighbour (-1: none), through one
    // of a few shapes of the beam. A shape gives each channel value v of the two lines the row's share of
    // it as a*v + b*v*v/256, a and b in 1/512 (fitted to the beam's profile, whose height grows with v):
    // four multiplications a channel, done sixteen channels at a time.
    struct RowShape {
        int16_t own = 0, own_squared = 0, neighbour = 0, neighbour_squared = 0;
    };
    struct Row {
        int line = 0, neighbour = -1, shape = 0;
    };
    std::vector<Row> down_;
    std::vector<RowShape> shapes_;

    std::vector<uint32_t> source_;  // the picture taken last
    std::vector<uint32_t> glow_;    // what the phosphor shows of it now: the picture, or brighter while fading
    std::vector<uint8_t> fading_;   // 1 for each display line whose glow is still above the picture
    int fading_rows_ = 0;
    double shown_seconds_ = 0;  // the refresh the glow was last brought up to
    bool held_ = false;         // the last take held a ghost's fade back for a refresh
    // Longer than this many refreshes between two frames, nothing glows on from the older one.
    static constexpr int kLongestFade = 8;
    // For 0 to kLongestFade refreshes: what is left of each channel value's glow.
    std::array<std::array<uint8_t, 256>, kLongestFade + 1> fall_;
    std::vector<uint32_t> beams_;     // each display line's glow spread across the output width
    std::vector<uint8_t> changed_;    // 1 for each display line whose glow changed in the last take
    std::vector<Rows> line_columns_;  // for each of those, the output columns its change reaches
    std::vector<int> column_of_;      // for each display pixel (and the width), its first output column
    Rows columns_;
};

}  // namespace vorth
