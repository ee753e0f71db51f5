// graphics.h: the CGA graphics engine: screen geometry, video services, shapes, blitters, bars and lines,
// rectangle copies and screen transitions. Every image is 320 x 200 four-colour pixels in the CGA bank
// layout: row y at (y / 2) * 80 for even y and 8192 + (y / 2) * 80 for odd y, four pixels a byte.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// Bytes in an image and in a PictureBuffer (the image plus eight spare bytes).
constexpr int kImageBytes = 16384;
constexpr int kPictureBufferBytes = 16392;

// ---- Screen geometry tables and video services ----------------------------------------------------------

// Row y -> offset of its first byte in an image.
extern int16_t RowOffsetTable[200];
// Row y -> address of its first byte in screen memory.
extern uint8_t* RowPointerTable[200];
// Pixel column x -> byte column x / 4.
extern int16_t ColumnByteTable[320];

// Fills the three geometry tables. Called at start-up before any decoding or drawing; harmless to repeat.
void build_screen_tables();
// Video BIOS mode set: 4 = 320 x 200 graphics (screen all colour 0), 3 = 80 x 25 text (cleared).
void set_video_mode(uint8_t mode);
void set_text_mode();
// set_video_mode(4) then select_palette(0); no caller switches to graphics this way.
void enter_graphics_mode();
// Colours 1..3 of mode 4: palette 0 = green, red, brown; 1 = cyan, magenta, white.
void select_palette(uint8_t palette);
// Colour number 0 (and the border) becomes one of the 16 CGA colours.
void set_background_colour(uint8_t colour);
// Places the text cursor of the active page; the next printed text starts there, in either mode.
void set_cursor(uint8_t row, uint8_t column);
// Copies a whole 16384-byte image to screen memory.
void show_picture(const uint8_t* image);
// Waits 50 x (count + 1) empty loop iterations (50 rounds of none for a negative count).
void busy_delay(int16_t count);
// Seeds the random generator with hundredths x 100 of the time of day.
void seed_random_from_clock();
// low + (next random number mod (high - low)); needs high > low.
int16_t random_in_range(int16_t low, int16_t high);

// ---- Shape tables and scrolling windows -------------------------------------------------------------
// A shape is a window of W bytes (4 x W pixels) by H rows onto an image (its source) and the place it was
// last drawn (its target), with one ready-made address per row on each side. Windows wrap: a row that runs
// past byte column 79 goes on at byte column 0 of the same image row (from the wrap column on), and the
// row operations that wrap vertically go on at row 0 after row 199.
//
// Every row the engine aims also keeps the start of the image row it lies in; the blitters touch only the
// bytes of that row (bytes a row that would fall outside it are skipped), so no position, width or shift
// can make a draw leave its image. Rows aimed outside rows 0..199 are left empty and are skipped.

// Slots in the shape tables; a ShapeId is a slot index 0..74.
constexpr int kShapeSlots = 75;

// The columns of the shape tables, one element per slot, zero at the start of a run.
extern int16_t shape_source_x[kShapeSlots];       // source pixel column of the window's left edge
extern int16_t shape_source_y[kShapeSlots];       // source row of the window's top row
extern int16_t shape_target_x[kShapeSlots];       // pixel column last given to a draw
extern int16_t shape_target_y[kShapeSlots];       // row last given to a draw
extern int16_t shape_wrap_column[kShapeSlots];    // -1, or the index of the last byte of a row before the wrap
extern int16_t shape_width[kShapeSlots];          // W, bytes a row
extern int16_t shape_height[kShapeSlots];         // H, rows
extern uint8_t** shape_source_rows[kShapeSlots];  // H addresses: the first source byte of each row
extern uint8_t** shape_target_rows[kShapeSlots];  // H addresses: the first target byte of each row
// Slots claimed so far; only grows, up to 75, within a run.
extern int16_t shape_count;

// Claims the next slot for a window of W x H onto image at pixel column x, row y (rows y .. y + H - 1, no
// vertical wrap) and returns its ShapeId; its target rows start empty, so its first draw must retarget
// (or set_shape_target runs first). When all 75 slots are taken it prints "No More Shape Room In Tables\n"
// and returns 0. Called by the run modes as they set up what they draw.
int16_t register_shape(uint8_t* image, int16_t x, int16_t y, int16_t width, int16_t height);
// Frees the row arrays of every claimed slot; the slots stay claimed and draw nothing from then on.
// Called by the training mission as it ends.
void release_shapes();
// Moves a window's source to (x, y) of image (which may be another image than before), wrapping at the
// right edge through the wrap column and from row 199 to row 0 (and back, for a negative y). Called every
// frame by the mission's scrolling view and every step of the text crawl.
void set_shape_source(uint8_t* image, int16_t id, int16_t x, int16_t y);
// Aims a shape's target rows at (x, y) of image with the same wraps as set_shape_source; the wrap column
// follows this x. Called by the mission to place its sprite in its background images.
void set_shape_target(uint8_t* image, int16_t id, int16_t x, int16_t y);
// Copies screen rows first .. last, in ascending order, each to the row distance above it. Called by the
// text crawl, once a step, with (117, 179, 1).
void scroll_rows_up(int16_t first, int16_t last, int16_t distance);
// XORs a packed block (H rows of W bytes) onto the screen at byte column x / 4 of row y, clipped to the
// screen; the block bytes that stay visible are the ones at their own places in the block.
void xor_block_to_screen(const uint8_t* source, int16_t x, int16_t y, int16_t width, int16_t height);

// ---- Sprite blitters -------------------------------------------------------------------------------------
// The window blitters draw whole bytes (x is taken as x / 4) through a shape's row addresses. Each records
// (x, y) in shape_target_x / shape_target_y; when retarget is non-zero it first aims the target rows at
// (x, y) (of the screen, or of image for the image blitters; no wrap, rows past 199 stay empty), otherwise
// it reuses the rows of the last draw or of set_shape_target. The screen blitters process W bytes a row and
// apply the wrap column to the source; the image blitters W + 1, on the side their table line names.

// Screen = source; the mission's view and panels, the text crawl's row.
void draw_shape(int16_t id, int16_t x, int16_t y, int16_t retarget);
// Screen ^= source; drawing twice at one place restores the screen.
void draw_shape_xor(int16_t id, int16_t x, int16_t y, int16_t retarget);
// Image ^= source, W + 1 bytes a row, wrap on the source side.
void xor_shape_to_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget);
// Image &= source (a mask: colour 0 in the mask clears the pixel), wrap on the image side.
void and_shape_to_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget);
// Source = image: saves what lies under a sprite into a save-area shape, wrap on the image side.
void grab_shape_from_wrapped_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget);
// Image = source: puts a save area back, wrap on the image side.
void copy_shape_to_wrapped_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget);
// Image ^= source, wrap on the image side.
void xor_shape_to_wrapped_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget);
// Image |= source: ORs a sprite's pixels in after its mask, wrap on the image side.
void or_shape_to_wrapped_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget);

// The shifted blitters draw to the screen at any pixel column: every row covers W + 1 target bytes, the
// source bytes shifted right by 2 x (x mod 4) bits (the source wrap column applies). No run mode uses them.
// Aims the target rows at screen (x, y), records (x, y), then draws replacing (the pixels left of x and
// right of the shape's last pixel are kept; at x mod 4 = 0 the first byte is ORed onto the screen instead).
void draw_shape_shifted(int16_t id, int16_t x, int16_t y);
// The same, XORing every target byte.
void draw_shape_shifted_xor(int16_t id, int16_t x, int16_t y);
// Move the target rows n bytes right or left of where they are (repeated calls add up), or place them n
// rows below or above the recorded y, then draw shifted by the recorded x mod 4; nothing is recorded.
void shift_shape_right(int16_t id, int16_t n);
void shift_shape_right_xor(int16_t id, int16_t n);
void shift_shape_left(int16_t id, int16_t n);
void shift_shape_left_xor(int16_t id, int16_t n);
void shift_shape_down(int16_t id, int16_t n);
void shift_shape_down_xor(int16_t id, int16_t n);
void shift_shape_up(int16_t id, int16_t n);
void shift_shape_up_xor(int16_t id, int16_t n);
// Clears to colour 0 the W + 1 bytes a row that a shifted draw at the recorded x covers, keeping the pixels
// outside the shape in the two edge bytes.
void erase_shape(int16_t id);
// erase_shape, then the shift of the same name with the same arguments.
void move_shape_right(int16_t id, int16_t n);
void move_shape_left(int16_t id, int16_t n);
void move_shape_up(int16_t id, int16_t n);
void move_shape_down(int16_t id, int16_t n);
void move_shape_right_xor(int16_t id, int16_t n);
void move_shape_left_xor(int16_t id, int16_t n);
void move_shape_up_xor(int16_t id, int16_t n);
void move_shape_down_xor(int16_t id, int16_t n);

// ---- Bars, pixels, lines and boxes ---------------------------------------------------------------------

// Edge masks and shifts for drawing at pixel column x, indexed by s = x mod 4 (constants).
extern const uint8_t lead_keep_masks[4];   // 0xFF 0xC0 0xF0 0xFC: first byte of a shifted replace-draw
extern const uint8_t clear_keep_masks[4];  // 0x00 0xC0 0xF0 0xFC: first byte of a clear (the s left pixels)
extern const uint8_t shift_in_bits[4];     // 0 2 4 6: right shift that starts a byte's pixels at pixel s
extern const uint8_t shift_out_bits[4];    // 8 6 4 2: left shift that gives the pixels pushed out
extern const uint8_t tail_keep_masks[4];   // 0xFF 0x3F 0x0F 0x03: the byte after the last whole byte

// XORs the pattern byte over the bar of W bytes x H rows from pixel (x, y): the main menu's highlight and
// the mission's flashes. XORing the same bar twice restores the screen.
void xor_bar(int16_t pattern, int16_t width, int16_t height, int16_t x, int16_t y);
// Sets every pixel of the bar to colour 0; the mission's window and the instructions' wipe. The bars walk
// screen memory by address, so rows 200..203 land in the unseen gaps after the banks; rows further down,
// and pixels off the left or right edge, are not drawn.
void clear_bar(int16_t width, int16_t height, int16_t x, int16_t y);
// Sets pixel (x, y) to the colour (any colour but 0..3 clears it); pixels off the screen are not drawn.
// Charged as one byte moved singly: it is the introduction's point-by-point tool.
void plot_pixel(int16_t colour, int16_t x, int16_t y);
// A line from (x1, y1) that steps +1 along its main direction and +1 or 0 along the other, with its slope
// quantised to tenths: it runs right and down only. A zero difference along the main direction (a point,
// or a line that would run up or left along an axis) draws the single point (x1, y1).
void draw_line(int16_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The outline of the rectangle (x1, y1) - (x2, y2): top, bottom, left and right lines.
void draw_box(int16_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The outline, then the inner rows filled with lines of the fill colour from x1 to x2.
void fill_box(int16_t fill, int16_t outline, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// ---- Rectangle blitter and raster-op shape blit ------------------------------------------------------------

// Copies W bytes x H rows from byte column sx / 4 of row sy of source to pixel column tx of row ty of
// target, replacing the 4 x W pixels from tx in each row; a null image is screen memory. Mode: bit 0 set =
// the target is in the paired-row layout (pair k at offset 80 k, its second row W bytes on), mode 2 or
// more = the source is. What falls outside either image's rows (or, paired, outside its 16384 bytes) is
// not copied. The introduction and the instructions put picture pieces on the screen with it.
void blit_rect(const uint8_t* source, uint8_t* target, int16_t sx, int16_t sy, int16_t tx, int16_t ty, int16_t width,
               int16_t height, int16_t mode);
// Copies tile k of a sheet of W x H tiles (80 / W to a sheet row, numbered left to right, top to bottom)
// to the screen at pixel (tx, ty). The title animation's frames.
void blit_tile(const uint8_t* sheet, int16_t k, int16_t tx, int16_t ty, int16_t width, int16_t height);
// Combines a packed block (H rows of W bytes) with the screen at byte column x / 4 of row y: type 0 copy,
// 1 OR, 2 AND, 3 XOR, clipped to the screen like xor_block_to_screen. A type outside 0..3 at a visible
// position prints "FATAL ERROR in Shape! Invallid function type!\n" and ends the process with code 255.
void shape(int16_t type, const uint8_t* block, int16_t x, int16_t y, int16_t width, int16_t height);

// ---- Screen transitions ----------------------------------------------------------------------------------
// Each puts a whole image on the screen piece by piece, copying bytes to the same offsets; none changes
// the image. Their pace is that of the copying, charged as it goes.

// Copies the cells order[first] .. order[last] (a cell: byte o of bank 0 and byte o + 8192 of bank 1).
// Entries outside the table (0..7999) and values outside 0..7999 are skipped. The title and the menu
// bring up their pictures so; consecutive ranges in several calls equal one call.
void dissolve_copy(const uint8_t* image, const int16_t* order, int16_t first, int16_t last);
// Reveals the screen in four 20-column strips at once, each from its right edge leftwards, every byte
// column bottom-up. The introduction's background.
void wipe_blinds(const uint8_t* image);
// By row pairs bottom-up (direction 0) or top-down (3), or by byte columns right to left (1) or left to
// right (2), with delay empty iterations after each step; any other direction does nothing.
void wipe_picture(const uint8_t* image, int16_t direction, int16_t delay);
// A rectangle from the top-left corner, 2 bytes wider and 5 rows taller each step.
void wipe_growing_rectangle(const uint8_t* image);
// Single rows from row 199 up to row 0, busy_delay(delay) after each.
void wipe_up_rows(const uint8_t* image, int16_t delay);
// A block from the top-left corner, one byte column and one row pair larger each step, up to byte columns
// 0..78 and rows 0..157; the rest of the screen is not touched.
void wipe_from_corner(const uint8_t* image);

// Puts every table and word of the engine back to its start value (each run of the program begins so).
void reset_graphics_state();
