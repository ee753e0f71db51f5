// compose.cpp: screens composed from the finished pictures the way the program copies them, for review.
#include <cstdio>

#include "layout.h"
#include "output.h"
#include "pictures.h"

namespace vorth::art {

namespace {

// Copies the 4 x 2-pixel cells order[first..last] of a picture over the screen, as the dissolve does.
void dissolve(Canvas& screen, const Canvas& picture, const std::vector<uint8_t>& order_file, int first, int last) {
    // Both ends are included, so order_file needs at least 2 * (last + 1) bytes.
    for (int i = first; i <= last; ++i) {
        // Each entry is a cell number in two bytes, low byte first. With 80 cells to a row, entry
        // 165 is column 5 of cell row 2, which is pixel (20, 4).
        const int offset = order_file[size_t(2 * i)] | order_file[size_t(2 * i + 1)] << 8;
        const int x = (offset % 80) * 4, y = (offset / 80) * 2;
        screen.blit(picture, x, y, 4, 2, x, y);
    }
}

void save(const std::string& directory, const char* name, const Canvas& canvas) {
    std::string error;
    // Writes the picture at scale 1 and then 3. If the first fails the second is not tried; the
    // error is printed and the remaining previews still go ahead.
    if (!write_preview(directory + "/" + name + ".png", canvas, error, 1) ||
        !write_preview(directory + "/" + name + "-x3.png", canvas, error, 3))
        std::fprintf(stderr, "vorth-art: %s\n", error.c_str());
}

void compose_title(const PictureSet& done, const std::string& directory) {
    const Canvas& sheet = done.get("kq_shp");
    const Canvas& title = done.get("kq_scr");
    Canvas screen;
    screen.blit(sheet, 0, 0, kWidth, kTitleRevealRows, 0, 0);
    save(directory, "title-1-reveal", screen);
    // Stops after 2640 cells to catch the dissolve partway; the final picture below starts again
    // from the complete title.
    dissolve(screen, title, dissolve_order_file(kTitleOrderSeed), 0, 2639);
    save(directory, "title-2-dissolving", screen);
    screen = title;
    for (int k = 0; k < kTitleSprites; ++k) {
        // Each sprite has four consecutive frames, and the remainder puts neighbours at different
        // phases: k = 0, 1, 2, 3 give frames 2, 7, 8 and 13.
        const int frame = 4 * k + (k + 2) % 4;
        const Place tile = title_tile_place(frame);
        const Place at = kTitleSpritePlaces[size_t(k)];
        screen.blit(sheet, tile.x, tile.y, kTitleTileW, kTitleTileH, at.x, at.y);
    }
    save(directory, "title-3-final", screen);
}

void compose_menu(const PictureSet& done, const std::string& directory) {
    Canvas screen = done.get("menu1");
    // 4000 cells of 8 pixels cover at most half of a 320 x 200 screen, so both menus show in this
    // picture.
    dissolve(screen, done.get("menu2"), dissolve_order_file(kMenuOrderSeed), 0, 3999);
    save(directory, "menu-1-dissolving", screen);
    for (int n : {0, 2, 4}) {
        // Starting from a clean menu each time leaves just one bar inverted.
        screen = done.get("menu2");
        const Rect bar = kMenuBars[size_t(n)];
        screen.invert_rect(bar.x, bar.y, bar.w, bar.h);
        save(directory, ("menu-2-bar" + std::to_string(n)).c_str(), screen);
    }
}

// The view window as the mission copies it: 152 x 66 from (vx, vy) of the scenery, wrapping round.
void show_view(Canvas& screen, const Canvas& scenery, int vx, int vy) {
    const Rect v = kViewWindow;
    for (int y = 0; y < v.h; ++y)
        for (int x = 0; x < v.w; ++x) screen.set(v.x + x, v.y + y, scenery.get_wrapped(vx + x, vy + y));
}

// A sheet rectangle combined into the scenery at (x, y), wrapping, 32 pixels wide as the blitters do.
enum class Op { And, Or, Xor, Copy };
void blend(Canvas& scenery, const Canvas& sheet, Rect from, int x, int y, Op op) {
    // Four more columns than from.w are read and combined, so whatever the sheet holds just right
    // of the rectangle reaches the scenery too.
    for (int row = 0; row < from.h; ++row)
        for (int column = 0; column < from.w + 4; ++column) {
            const uint8_t s = sheet.get(from.x + column, from.y + row);
            const uint8_t d = scenery.get_wrapped(x + column, y + row);
            // The operations work on the bits of the colour number. In a mask, 3 keeps the
            // scenery's pixel and 0 clears it to black, ready for an Or.
            const uint8_t r = op == Op::And ? (d & s) : op == Op::Or ? (d | s) : op == Op::Xor ? (d ^ s) : s;
            scenery.set_wrapped(x + column, y + row, r);
        }
}

void place_sprite(Canvas& screen, const Canvas& sheet, Rect from, Place at, bool xor_it = false) {
    for (int row = 0; row < from.h; ++row)
        for (int column = 0; column < from.w; ++column) {
            const uint8_t s = sheet.get(from.x + column, from.y + row);
            // Without xor_it the copy is opaque, black pixels included. With it, black leaves the
            // screen as it is, and drawing the same sprite twice restores what was there.
            screen.set(at.x + column, at.y + row, xor_it ? uint8_t(screen.get(at.x + column, at.y + row) ^ s) : s);
        }
}

// Builds the first frame in screen and then leaves that canvas alone: each later scene works on a
// copy of it, and on a fresh copy of its scenery, because blend writes into the scenery.
void compose_mission(const PictureSet& done, const std::string& directory) {
    const Canvas& cockpit = done.get("spacein");
    const Canvas& sheet = done.get("shps");
    // The first frame: the view at (80, 80), the instruments as the first cockpit step draws them.
    Canvas screen = cockpit;
    show_view(screen, done.get("bkg2"), kViewStart.x, kViewStart.y);
    place_sprite(screen, sheet, kGaugeLowFrames[0], kGaugeLowLeft);
    place_sprite(screen, sheet, kGaugeMidLeftFrames[0], kGaugeMidLeft);
    place_sprite(screen, sheet, kGaugeMidRightFrames[0], kGaugeMidRight);
    place_sprite(screen, sheet, kBlinkFrames[0], kBlinkLeft);
    place_sprite(screen, sheet, kBlinkFrames[1], kBlinkRight);
    place_sprite(screen, sheet, kMonitorSearch, kMonitor);
    place_sprite(screen, sheet, kPanelStandard, kTypePanel);
    save(directory, "mission-1-start", screen);
    // A target in the sight of each look, with the laser fired at it.
    for (int look = 0; look < 3; ++look) {
        Canvas scenery = done.get("bkg");
        // The view starts at (80, 80), (140, 50) and (200, 20). The last one runs past column 320
        // and shows the wrapping.
        const int vx = 80 + look * 60, vy = 80 - look * 30;
        // A fixed offset from the view's corner puts the target at the same place on the screen
        // for every look.
        const int tx = vx + 59, ty = vy + 26;
        // The mask must come first: it clears the target's shape, and the Or then fills it without
        // mixing with the scenery's colours.
        blend(scenery, sheet, kTargetMask, tx, ty, Op::And);
        blend(scenery, sheet, kTargetLooks[look * 2], tx, ty, Op::Or);
        Canvas shot = screen;
        show_view(shot, scenery, vx, vy);
        place_sprite(shot, sheet, look == 2 ? kPanelAggressive : kPanelStandard, kTypePanel);
        place_sprite(shot, sheet, kMonitorContact, kMonitor);
        if (look == 1) place_sprite(shot, sheet, kLaserSprite, kLaser, true);
        if (look == 2) {
            // Flipping bit 2 swaps black with magenta and cyan with white. The gauge and warnings
            // are drawn after it, so they keep their own colours.
            const Rect f = kFlashArea;
            for (int y = f.y; y < f.y + f.h; ++y)
                for (int x = f.x; x < f.x + f.w; ++x) shot.set(x, y, uint8_t(shot.get(x, y) ^ 2));
            place_sprite(shot, sheet, kShieldLevels[0], kShieldGauge);
            place_sprite(shot, sheet, kWarningLeftFrames[0], kWarningLeft);
            place_sprite(shot, sheet, kWarningRightFrames[0], kWarningRight);
        }
        save(directory, ("mission-2-target" + std::to_string(look)).c_str(), shot);
    }
    // An explosion frame in the view.
    {
        Canvas scenery = done.get("bkg");
        // Uses the targets' offset of (59, 26) from the view's corner, here (80, 80).
        blend(scenery, sheet, kExplosionFrames[1], 80 + 59, 80 + 26, Op::Xor);
        Canvas shot = screen;
        show_view(shot, scenery, 80, 80);
        save(directory, "mission-3-explosion", shot);
    }
    // The landing: the grid on its path over the base, then the touchdown.
    {
        Canvas base = done.get("vrtbase");
        blend(base, sheet, kGridSprite, 140, 73, Op::Xor);
        Canvas shot = screen;
        // With the view at (103, 40), the grid placed at (140, 73) appears 37 pixels right and 33
        // down inside the window.
        show_view(shot, base, 103, 40);
        place_sprite(shot, sheet, kPanelLanding, kTypePanel);
        save(directory, "mission-4-landing", shot);
        base = done.get("vb2");
        blend(base, sheet, kTouchdownFrames[4], kTouchdown.x, kTouchdown.y, Op::Copy);
        // Only the view window is redrawn, so the landing panel placed above stays in this
        // picture.
        show_view(shot, base, 15, 60);
        save(directory, "mission-5-touchdown", shot);
    }
    // The terminated shape shaking over the cockpit.
    {
        Canvas shot = screen;
        // The four copies are combined by exclusive or with none erased, so where two overlap
        // their common bits cancel.
        for (auto [x, y] : {std::pair{156, 39}, {160, 23}, {172, 35}, {164, 51}})
            place_sprite(shot, sheet, kTerminated, {x, y}, true);
        save(directory, "mission-6-terminated", shot);
    }
}

// blit_rect in mode 0 from a sheet to the screen: W bytes from byte column sx / 4, to any pixel column.
void blit_rect(Canvas& screen, const Canvas& sheet, int sx, int sy, int tx, int ty, int w_bytes, int h) {
    // The source column is rounded down to a multiple of four, the pixels in one byte: 210 becomes
    // 208. The target column is used as given.
    screen.blit(sheet, sx / 4 * 4, sy, w_bytes * 4, h, tx, ty);
}

void compose_intro(const PictureSet& done, const std::string& directory) {
    const Canvas& sheet = done.get("vorthin");
    Canvas screen = done.get("teskvrth");
    save(directory, "intro-0-background", screen);
    auto step1 = [&](int i) {
        // The left half keeps its right end at column 206 and grows leftwards by four pixels a
        // step, with the sheet's left edge leading.
        blit_rect(screen, sheet, 0, 1, 206 - 4 * i, 110, i, 32);
        // The right half starts at column 202 and grows rightwards. Its source column rounds to
        // 212 - 4 i, so at i = 27 it is 104 and both halves show sheet column x - 98 at screen
        // column x, which joins them into one banner.
        blit_rect(screen, sheet, 214 - 4 * i, 1, 202, 110, i, 32);
    };
    for (int i = 1; i <= 27; ++i) {
        step1(i);
        if (i == 12) save(directory, "intro-1-banner-opening", screen);
    }
    auto line = [&](uint8_t colour) { screen.hline(110, 232, 71, colour); };
    auto flashes = [&](int last) {
        // The frames sit 24 pixels apart in the sheet and replace each other at one place. The
        // beam is erased after the first, so callers draw it with line(2) beforehand.
        for (int k = 0; k <= last; ++k) {
            blit_rect(screen, sheet, 24 * k, 34, 228, 61, 5, 22);
            if (k == 0) line(0);
        }
    };
    line(2);
    {
        // The snapshots are made on a copy, so the screen still holds just the beam when flashes
        // runs.
        Canvas shot = screen;
        blit_rect(shot, sheet, 0, 34, 228, 61, 5, 22);
        save(directory, "intro-2-beam", shot);
        blit_rect(shot, sheet, 24 * 2, 34, 228, 61, 5, 22);
        save(directory, "intro-3-burst", shot);
    }
    flashes(8);
    for (int i = 1; i <= 16; ++i) {
        // The banner fills rows 110 to 141. This panel slides up from behind its top edge, with
        // the sheet's first row leading.
        blit_rect(screen, sheet, 0, 55, 106, 110 - i, 52, i);
        // The lower panel stays at row 142 and is uncovered downwards, complete after 11 rows.
        if (i <= 11) blit_rect(screen, sheet, 0, 72, 98, 142, 52, i);
        if (i == 8) save(directory, "intro-4-panels-moving", screen);
    }
    int o_index = 0;
    for (int o : {1, 10, 19, 28, 37, 46}) {
        // Each pass puts a new 104 x 9 caption over the last one. The beam's row 71 crosses it, so
        // the caption has to be drawn before the beam.
        blit_rect(screen, sheet, 212, o, 130, 68, 26, 9);
        if (o_index == 3) {
            Canvas shot = screen;
            save(directory, "intro-5-caption", shot);
            shot.hline(110, 232, 71, 2);
            blit_rect(shot, sheet, 0, 34, 228, 61, 5, 22);
            save(directory, "intro-6-caption-shot", shot);
        }
        line(2);
        flashes(8);
        ++o_index;
    }
    // The strip rises from the bottom edge, first row leading, until it fills rows 192 to 199.
    for (int i = 1; i <= 8; ++i) blit_rect(screen, sheet, 0, 83, 0, 200 - i, 80, i);
    save(directory, "intro-7-final", screen);
}

// The crawl's lamp images: one bright lamp walks along the row, the others cycle through three colours.
int crawl_light_frame(int entry) {
    // Entries form groups of 11 lamps, and d is the distance from the bright one, which moves on
    // by one in each group: entries 0, 12 and 24 are bright. The result is the image's column in
    // the picture, not an index.
    const int r = entry / 11, d = entry % 11 - r;
    static constexpr int kAfter[3] = {8, 16, 24}, kBefore[3] = {8, 24, 16};
    if (d == 0) return 0;
    return d > 0 ? kAfter[(d - 1) % 3] : kBefore[(-d - 1) % 3];
}

void compose_crawl(const PictureSet& done, const std::string& directory) {
    const Canvas& frame = done.get("ctext");
    const Canvas& page1 = done.get("text1");
    const Canvas& page2 = done.get("text2");
    Canvas screen;
    screen.blit(frame, 0, 0, kWidth, kPanelRows, 0, 0);
    int position = kFirstLight, light = 0;
    auto animate = [&] {
        // This tests for equality, so kFirstLight plus a whole number of pitches must land exactly
        // on 326.
        if (position == 326) position = kFirstLight;
        const int sx = crawl_light_frame(light);
        screen.blit(frame, sx, kLightImagesRow, kLightW, kLightH, position, kLightsRowTop);
        // The bottom row uses the mirrored column, so its lamps are drawn in the opposite
        // direction.
        screen.blit(frame, sx, kLightImagesRow, kLightW, kLightH, 316 - position, kLightsRowBottom);
        if (light >= 120) light = 0;
        ++light;
        position += kLightPitch;
    };
    auto scroll = [&] {
        // Goes from the top down because source and target are the same canvas: each row is read
        // before it is overwritten. The bottom row is left unchanged, so the new text row must be
        // in place before the call.
        for (int r = kCrawlTop + 1; r <= kCrawlBottom; ++r) screen.blit(screen, 0, r, kWidth, 1, 0, r - 1);
    };
    screen.blit(page1, 0, 0, kWidth, 1, 0, kCrawlBottom);
    for (int line = 0; line < kPage1Rows;) {
        screen.blit(page1, 0, line, kWidth, 1, 0, kCrawlBottom);
        scroll();
        ++line;
        animate();
        if (line == 120) save(directory, "crawl-1-page1", screen);
    }
    screen.blit(page2, 0, 0, kWidth, 1, 0, kCrawlBottom);
    for (int line = 0; line < 110;) {
        // Once page 2 runs out, the bottom row keeps its last content and scrolling goes on
        // copying it upwards.
        if (line < kPage2Rows) screen.blit(page2, 0, line, kWidth, 1, 0, kCrawlBottom);
        if (line < kHeadingRows)
            screen.blit(page2, 0, kHeadingSourceRow + line, kWidth, 1, 0, kHeadingScreenRow + line);
        animate();
        scroll();
        ++line;
        if (line == 30) save(directory, "crawl-2-heading", screen);
    }
    screen.blit(frame, kPromptSource.x, kPromptSource.y, kPromptSource.w, kPromptSource.h, kPromptScreen.x,
                kPromptScreen.y);
    save(directory, "crawl-3-prompt", screen);
    save(directory, "instructions", done.get("inst"));
}

}  // namespace

// Each scene builds its own canvases and only reads done, so the order of these calls is free.
// Write failures go to stderr and are not reported to the caller.
void write_composed_previews(const PictureSet& done, const std::string& directory) {
    compose_title(done, directory);
    compose_menu(done, directory);
    compose_mission(done, directory);
    compose_intro(done, directory);
    compose_crawl(done, directory);
}

}  // namespace vorth::art
