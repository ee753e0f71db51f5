// text_art.cpp: the text crawl's frame (ctext), the two story pages (text1, text2) and the instructions
// page (inst).
//
// The crawl shows rows 0..91 of ctext as its upper panel, with two rows of eleven lamps whose images are
// copied from ctext's bottom rows; the story pages enter one pixel row at a time under it. The second
// page's heading (text2 rows 137..199) replaces the panel's rows 14..76 row by row, so both headings sit
// inside the same frame columns.
#include "common_art.h"
#include "layout.h"
#include "pictures.h"

namespace vorth::art {

namespace {

// The four lamp images: 0 bright white, 8 cyan, 16 magenta, 24 dark.
void lamp(Canvas& c, int x, int y, int image) {
    static constexpr uint8_t kRim[4] = {kCyan, kCyan, kMagenta, kMagenta};
    static constexpr uint8_t kBody[4] = {kWhite, kCyan, kMagenta, kBlack};
    static constexpr uint8_t kCore[4] = {kWhite, kWhite, kWhite, kMagenta};
    static constexpr const char* kShape[7] = {"..rrrr..", ".rbbbbr.", "rbbccbbr", "rbbccbbr",
                                              "rbbbbbbr", ".rbbbbr.", "..rrrr.."};
    for (int row = 0; row < kLightH; ++row)
        for (int column = 0; column < kLightW; ++column) {
            const char p = kShape[row][column];
            const uint8_t colour = p == 'r' ? kRim[image] : p == 'b' ? kBody[image] : p == 'c' ? kCore[image] : kBlack;
            c.set(x + column, y + row, colour);
        }
}

// The panel's side frame for its rows from `from` to `to` (panel rows), drawn `dy` rows lower.
void panel_sides(Canvas& c, int from, int to, int dy) {
    for (int y = from; y <= to; ++y) {
        c.set(0, y + dy, kCyan);
        c.set(2, y + dy, kMagenta);
        c.set(kWidth - 1, y + dy, kCyan);
        c.set(kWidth - 3, y + dy, kMagenta);
        if (y % 4 == 0) {
            c.set(5, y + dy, kCyan);
            c.set(kWidth - 6, y + dy, kCyan);
        }
    }
}

void heading(Canvas& c, int top, const char* title, const char* line) {
    panel_sides(c, kHeadingScreenRow, kHeadingScreenRow + kHeadingRows - 1, top - kHeadingScreenRow);
    chrome_title(c, 160, top + 8, title, 1);
    c.text_centred(160, top + 36, line, kCyan);
    dashed_rule(c, 40, 279, top + 52);
}

void lamp_row(Canvas& c, int y) {
    c.hline(8, kWidth - 9, y + 3, kMagenta);
    for (int i = 0; i < kLights; ++i) {
        const int x = kFirstLight + i * kLightPitch;
        c.fill_rect(x - 2, y - 1, kLightW + 4, kLightH + 2, Paint::solid(kBlack));
        c.frame_rect(x - 2, y - 1, kLightW + 4, kLightH + 2, kCyan);
        lamp(c, x, y, 3);
    }
}

// One line of the story: the 8 x 8 face, on the crawl page, with the page's rails at its sides.
constexpr int kStoryPitch = 10;

void story_lines(Canvas& c, int first_row, std::initializer_list<const char*> lines) {
    int y = first_row;
    for (const char* line : lines) {
        // A leading '*' marks a line in the accent colour.
        if (line[0] == '*')
            c.text(16, y, line + 1, kMagenta);
        else
            c.text(16, y, line, kWhite);
        y += kStoryPitch;
    }
}

}  // namespace

Canvas draw_crawl_frame(const PictureSet&) {
    Canvas c;
    // The upper panel.
    c.hline(0, kWidth - 1, 0, kCyan);
    c.hline(0, kWidth - 1, 1, kMagenta);
    panel_sides(c, 0, kPanelRows - 1, 0);
    lamp_row(c, kLightsRowTop);
    c.hline(8, kWidth - 9, 12, kCyan);
    heading(c, kHeadingScreenRow, "VEDIVAR VORTH", "A TALE OF THE RIM");
    c.hline(8, kWidth - 9, 79, kCyan);
    lamp_row(c, kLightsRowBottom);
    c.hline(0, kWidth - 1, kPanelRows - 2, kMagenta);
    c.hline(0, kWidth - 1, kPanelRows - 1, kCyan);
    // The prompt that offers the instructions.
    const Rect p = kPromptSource;
    c.fill_rect(p.x, p.y, p.w, p.h, Paint::solid(kBlack));
    c.frame_rect(p.x, p.y, p.w, p.h, kCyan);
    c.frame_rect(p.x + 1, p.y + 1, p.w - 2, p.h - 2, kMagenta);
    const int text_x = p.x + (p.w - text_width("View the instructions? (Y/N)")) / 2;
    const int after = c.text(text_x, p.y + 4, "View the instructions? ", kWhite);
    c.text(text_x + after, p.y + 4, "(Y/N)", kCyan);
    // The four lamp images.
    for (int image = 0; image < 4; ++image) lamp(c, image * kLightW, kLightImagesRow, image);
    return c;
}

Canvas draw_story_page1(const PictureSet&) {
    Canvas c;
    story_lines(c, 4,
                {
                    "The Vedivar system lies far out on",
                    "the Rim, where the trade lanes end",
                    "and the long dark begins.",
                    "",
                    "For a hundred years its colonies",
                    "have been guarded by the pilots of",
                    "the Vorth Academy, a ring station",
                    "in high orbit over Vedivar Prime.",
                    "",
                    "Now the raiders are back. Their",
                    "spinning blade ships have been seen",
                    "near the outer moons, and the fleet",
                    "needs every pilot it can find.",
                    "",
                    "You have just come aboard as a",
                    "cadet. Before you may fly with the",
                    "fleet, you must pass the training",
                    "mission on the Academy's range.",
                });
    return c;
}

Canvas draw_story_page2(const PictureSet&) {
    Canvas c;
    story_lines(c, 4,
                {
                    "Climb into the VT-1 trainer, clear",
                    "the range of three target drones",
                    "that shoot back, then bring the",
                    "craft home on the autolander grid.",
                    "",
                    "Pass, and the main mission is yours.",
                    "*Good luck, cadet.",
                });
    // Row 74 stays dark: the crawl copies it upward once the page has run out.
    c.fill_rect(0, kPage2Rows - 1, kWidth, 1, Paint::solid(kBlack));
    heading(c, kHeadingSourceRow, "TRAINING MISSION", "YOUR FIRST FLIGHT");
    return c;
}

Canvas draw_instructions(const PictureSet&) {
    Canvas c;
    c.frame_rect(0, 0, kWidth, kHeight, kCyan);
    c.frame_rect(2, 2, kWidth - 4, kHeight - 4, kMagenta);
    chrome_title(c, 160, 6, "FLIGHT MANUAL", 1);
    dashed_rule(c, 16, 303, 26);
    auto section = [&](int y, const char* title) { c.text(8, y, title, kMagenta); };
    auto line = [&](int y, const char* text) { c.text(16, y, text, kWhite); };
    auto key = [&](int y, const char* keys, const char* action) {
        c.text(16, y, keys, kCyan);
        c.text(136, y, action, kWhite);
    };
    section(31, "THE GOAL");
    line(40, "Shoot down three target drones,");
    line(49, "then land on the autolander grid.");
    line(58, "Drones fire back: the fifth hit");
    line(67, "ends your flight.");
    section(80, "MAIN MENU");
    key(89, "\x18\x19 or 8 2", "pick an entry");
    key(98, "Enter", "choose it");
    section(111, "IN FLIGHT");
    key(120, "Keypad/arrows", "steer (it keeps on)");
    key(129, "Space", "fire the lasers");
    key(138, "S", "sound on or off");
    key(147, "p", "pause; a key resumes");
    key(156, "Esc", "abandon the mission");
    section(169, "LANDING");
    line(178, "Hold the grid in the view window");
    line(187, "until it touches down.");
    c.text(kWidth - 8 - text_width("PRESS A KEY"), 187, "PRESS A KEY", kCyan);
    return c;
}

}  // namespace vorth::art
