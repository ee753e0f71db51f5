// console.cpp: the emulated video BIOS: mode set, palette, cursor, teletype output in both modes, and the
// display rendered as colour indices for the hosts.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/costs.h"
#include "platform/font.h"
#include "platform/machine.h"

namespace vorth {

const std::array<uint32_t, 16>& Machine::cga_colours() {
    static const std::array<uint32_t, 16> colours = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    return colours;
}

std::array<uint8_t, 4> Machine::mode4_palette() const {
    const uint8_t intensity = (colour_select_ & 0x10) ? 8 : 0;
    const bool palette1 = colour_select_ & 0x20;
    std::array<uint8_t, 4> p;
    p[0] = colour_select_ & 0x0F;
    for (int c = 1; c < 4; ++c) p[c] = uint8_t((palette1 ? 2 * c + 1 : 2 * c) + intensity);
    return p;
}

void Machine::set_video_mode(uint8_t mode) {
    mode &= 0x7F;
    if (mode > 6) return;
    mode_ = mode;
    colour_select_ = 0x30;
    cursor_row_ = 0;
    cursor_column_ = 0;
    if (text_mode()) {
        for (int i = 0; i < kScreenBytes; i += 2) {
            screen_[i] = 0x20;
            screen_[i + 1] = 0x07;
        }
    } else {
        screen_.fill(0);
    }
    ++video_generation_;
    emit_trace("mode " + std::to_string(mode));
}

void Machine::set_cursor(uint8_t row, uint8_t column) {
    cursor_row_ = row;
    cursor_column_ = column;
    ++video_generation_;
}

void Machine::set_colour_palette(uint8_t id, uint8_t value) {
    if (id == 0) {
        // Background: the low five bits, so bit 4 of the value becomes the intensity bit.
        colour_select_ = uint8_t((colour_select_ & 0xE0) | (value & 0x1F));
    } else if (id == 1) {
        colour_select_ = uint8_t((colour_select_ & ~0x20) | ((value & 1) << 5));
        emit_trace("palette " + std::to_string(value & 1));
    }
    ++video_generation_;
}

void Machine::console_write(std::string_view text) {
    host_->console(*this, text);
    for (char c : text) {
        // DOS console output is the C library's text stream: a line end goes out as CR LF.
        if (c == '\n') teletype('\r');
        teletype(uint8_t(c));
    }
}

void Machine::teletype(uint8_t ch) {
    service_cost();
    const int columns = text_mode() ? 80 : 40;
    switch (ch) {
        case '\r': cursor_column_ = 0; break;
        case '\n':
            if (++cursor_row_ > 24) {
                cursor_row_ = 24;
                scroll_up();
            }
            break;
        case '\b':
            if (cursor_column_ > 0) --cursor_column_;
            break;
        case '\a': beep(); break;
        default:
            // The cursor may stand outside the screen after a set-cursor call: the BIOS still writes there
            // on a real PC (into whatever memory that is); here it clamps into the screen instead.
            if (cursor_row_ > 24) cursor_row_ = 24;
            if (cursor_column_ >= columns) cursor_column_ = columns - 1;
            put_glyph(ch);
            if (++cursor_column_ >= columns) {
                cursor_column_ = 0;
                if (++cursor_row_ > 24) {
                    cursor_row_ = 24;
                    scroll_up();
                }
            }
            break;
    }
    ++video_generation_;
}

void Machine::put_glyph(uint8_t ch) {
    if (text_mode()) {
        // The teletype writes the character and keeps the cell's attribute.
        screen_[(cursor_row_ * 80 + cursor_column_) * 2] = ch;
    } else {
        // DOS writes in colour 7; in mode 4 only its low two bits count.
        draw_glyph_mode4(cursor_row_, cursor_column_, ch, 7 & 3);
    }
}

void Machine::draw_glyph_mode4(int row, int column, uint8_t ch, uint8_t colour) {
    const uint8_t* glyph = font8x8_glyph(ch);
    for (int line = 0; line < 8; ++line) {
        const int y = row * 8 + line;
        const int offset = (y & 1) * 8192 + (y >> 1) * 80 + column * 2;
        uint16_t pixels = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (glyph[line] & (0x80 >> bit)) pixels |= uint16_t(colour << (14 - 2 * bit));
        screen_[offset] = uint8_t(pixels >> 8);
        screen_[offset + 1] = uint8_t(pixels);
    }
}

void Machine::scroll_up() {
    if (text_mode()) {
        const uint8_t attribute = screen_[(cursor_row_ * 80 + cursor_column_) * 2 + 1];
        std::memmove(&screen_[0], &screen_[160], 160 * 24);
        for (int i = 0; i < 80; ++i) {
            screen_[160 * 24 + 2 * i] = 0x20;
            screen_[160 * 24 + 2 * i + 1] = attribute;
        }
    } else {
        for (int y = 0; y < 192; ++y) {
            const int to = (y & 1) * 8192 + (y >> 1) * 80;
            const int from = ((y + 8) & 1) * 8192 + ((y + 8) >> 1) * 80;
            std::memcpy(&screen_[to], &screen_[from], 80);
        }
        for (int y = 192; y < 200; ++y) std::memset(&screen_[(y & 1) * 8192 + (y >> 1) * 80], 0, 80);
    }
}

void Machine::beep() {
    // The BIOS beep: about a quarter of a second of 896 Hz (divisor 0x533), then the gate as it was.
    const uint8_t saved = port61_;
    port_out(0x43, 0xB6);
    port_out(0x42, 0x33);
    port_out(0x42, 0x05);
    port_out(0x61, saved | 0x03);
    advance_units(kPitHz * kUnitsPerCycle / 4);
    port_out(0x61, saved);
}

void Machine::render_indices(std::vector<uint8_t>& pixels, int& width, int& height, bool blink_on, int first_row,
                             int end_row) const {
    height = 200;
    if (!text_mode()) {
        width = 320;
        pixels.resize(320 * 200);
        // Each screen byte is four pixels, leftmost in bits 7-6: a table gives the four at once.
        static const auto kFourPixels = [] {
            std::array<std::array<uint8_t, 4>, 256> table{};
            for (int b = 0; b < 256; ++b)
                for (int p = 0; p < 4; ++p) table[size_t(b)][size_t(p)] = uint8_t((b >> (6 - 2 * p)) & 3);
            return table;
        }();
        for (int y = std::max(first_row, 0); y < std::min(end_row, 200); ++y) {
            const uint8_t* row = &screen_[(y & 1) * 8192 + (y >> 1) * 80];
            uint8_t* out = &pixels[size_t(y) * 320];
            for (int b = 0; b < 80; ++b) std::memcpy(out + 4 * b, kFourPixels[row[b]].data(), 4);
        }
        return;
    }
    width = 640;
    // Only the rows of text that hold display rows [first_row, end_row) are drawn anew.
    if (pixels.size() != 640 * 200) {
        pixels.assign(640 * 200, 0);
        first_row = 0;
        end_row = 200;
    }
    for (int row = std::max(first_row, 0) / 8; row < std::min((end_row + 7) / 8, 25); ++row) {
        for (int column = 0; column < 80; ++column) {
            const uint16_t cell = text_cell(row, column);
            const uint8_t attribute = uint8_t(cell >> 8);
            uint8_t foreground = attribute & 0x0F;
            const uint8_t background = (attribute >> 4) & 0x07;
            if ((attribute & 0x80) && !blink_on) foreground = background;
            const uint8_t* glyph = font8x8_glyph(uint8_t(cell));
            const bool cursor_here = blink_on && row == cursor_row_ && column == cursor_column_;
            for (int line = 0; line < 8; ++line) {
                uint8_t bits = glyph[line];
                if (cursor_here && line >= 6) bits = 0xFF;
                uint8_t* out = &pixels[(row * 8 + line) * 640 + column * 8];
                for (int bit = 0; bit < 8; ++bit) out[bit] = (bits & (0x80 >> bit)) ? foreground : background;
            }
        }
    }
}

}  // namespace vorth
