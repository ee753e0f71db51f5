// menu_art.cpp: the main menu: the console at rest (menu1) and lit, with the five entries (menu2).
//
// Each entry's text sits inside the rectangle that the menu inverts to highlight it, on plain black, so
// the blinking bar reads as a lit key with dark lettering. The frame around each bar lies one pixel
// outside it and stays as it is while the bar blinks.
#include "common_art.h"
#include "pictures.h"

namespace vorth::art {

namespace {

constexpr const char* kEntries[5] = {"INTRODUCTION", "INSTRUCTIONS", "BEGIN TRAINING MISSION", "FLY THE MAIN MISSION",
                                     "QUIT"};

void console_frame(Canvas& c) {
    c.frame_rect(0, 0, 320, 200, kCyan);
    c.frame_rect(2, 2, 316, 196, kMagenta);
    for (int x : {0, 317})
        for (int y : {0, 197}) c.fill_rect(x, y, 3, 3, Paint::solid(kWhite));
}

void entry_sockets(Canvas& c) {
    for (size_t i = 0; i < kMenuBars.size(); ++i) {
        const Rect bar = kMenuBars[i];
        c.fill_rect(bar.x, bar.y, bar.w, bar.h, Paint::solid(kBlack));
        c.frame_rect(bar.x - 1, bar.y - 1, bar.w + 2, bar.h + 2, kCyan);
        // A pointer in front of each key and a notch at its end.
        const int my = bar.y + bar.h / 2;
        c.fill_triangle(bar.x - 12, my - 4, bar.x - 12, my + 4, bar.x - 5, my, Paint::solid(kMagenta));
        c.vline(bar.x + bar.w + 2, bar.y + 2, bar.y + bar.h - 3, kMagenta);
        c.vline(bar.x + bar.w + 4, bar.y + 4, bar.y + bar.h - 5, kMagenta);
    }
}

// Everything both menu pictures share; `lit` draws the lettering and the craft in full colour.
Canvas menu_base(bool lit) {
    Canvas c;
    Random random(0x3E2E0001u);
    c.starfield(random, 5, 5, 310, 190, 80);
    console_frame(c);
    const int title_y = 10;
    if (lit) {
        chrome_title(c, 160, title_y, "VORTH", 2);
    } else {
        // The lettering unlit: only its outline glows faintly.
        Canvas glow;
        chrome_title(glow, 160, title_y, "VORTH", 2);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (glow.get(x, y))
                    c.set(x, y, glow.get(x, y) == kMagenta ? kMagenta : Paint::dither(kBlack, kMagenta, 4).at(x, y));
    }
    academy_crest(c, 42, 27, 11);
    academy_crest(c, 278, 27, 11);
    c.backed_text_centred(160, 52, "SPACE PILOT ACADEMY", lit ? kWhite : kMagenta);
    c.backed_text_centred(160, 64, "FLIGHT DECK COMPUTER", kCyan);
    dashed_rule(c, 24, 295, 79);
    entry_sockets(c);
    c.fill_rect(176, 88, 140, 44, Paint::solid(kBlack));
    big_fighter(c, 186, 92);
    if (!lit) {
        c.recolour(176, 88, 140, 44, kWhite, kCyan);
        c.recolour(0, 10, 80, 36, kWhite, kCyan);
        c.recolour(240, 10, 80, 36, kWhite, kCyan);
    }
    return c;
}

}  // namespace

Canvas draw_menu_first(const PictureSet&) {
    Canvas c = menu_base(false);
    c.backed_text_centred(160, 189, "STAND BY...", kMagenta);
    return c;
}

Canvas draw_menu(const PictureSet&) {
    Canvas c = menu_base(true);
    for (size_t i = 0; i < kMenuBars.size(); ++i) {
        const Rect bar = kMenuBars[i];
        c.text(bar.x + (bar.w - text_width(kEntries[i])) / 2, bar.y + 3, kEntries[i], kWhite);
    }
    // The caption states who may fly the main mission, not whether this pilot may: the same picture is
    // shown before and after the training mission is passed, and stays up when the main mission is chosen.
    c.backed_text(164, 171, "MAIN MISSION: FOR", kMagenta);
    c.backed_text(164, 180, "TRAINING GRADUATES", kMagenta);
    c.backed_text_centred(160, 189, "\x18\x19 OR 8 2: MOVE   ENTER: SELECT", kCyan);
    return c;
}

}  // namespace vorth::art
