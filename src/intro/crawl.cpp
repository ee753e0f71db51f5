// crawl.cpp: the text crawl: two story pages scrolling up through the frame's window under the flickering
// lights, the second page's heading, and the offer of the instructions page.
#include "buffers/buffers.h"
#include "graphics/graphics.h"
#include "intro/intro.h"
#include "picture/picture.h"
#include "platform/pc.h"

// Row r of the table starts with a bright light (image 0) at place r; the other places cycle through the
// three dimmer images.
const int16_t crawl_light_frames[121] = {
    0,  8,  16, 24, 8,  16, 24, 8,  16, 24, 8,   //
    8,  0,  8,  16, 24, 8,  16, 24, 8,  16, 24,  //
    24, 8,  0,  8,  16, 24, 8,  16, 24, 8,  16,  //
    16, 24, 8,  0,  8,  16, 24, 8,  16, 24, 8,   //
    8,  16, 24, 8,  0,  8,  16, 24, 8,  16, 24,  //
    24, 8,  16, 24, 8,  0,  8,  16, 24, 8,  16,  //
    16, 24, 8,  16, 24, 8,  0,  8,  16, 24, 8,   //
    8,  16, 24, 8,  16, 24, 8,  0,  8,  16, 24,  //
    24, 8,  16, 24, 8,  16, 24, 8,  0,  8,  16,  //
    16, 24, 8,  16, 24, 8,  16, 24, 8,  0,  8,   //
    8,  16, 24, 8,  16, 24, 8,  16, 24, 8,  0,
};

int16_t lights_position;
int16_t lights_frame;

namespace {

// The crawl window: new text rows enter at row 179 and rows 117..179 move up one row a step.
constexpr int16_t kEntryRow = 179;
constexpr int16_t kScrollFirst = 117;
constexpr int16_t kFirstPageRows = 193;
constexpr int16_t kSecondPageSteps = 110;
constexpr int16_t kSecondPageRows = 75;
constexpr int16_t kHeadingRows = 63;

// The file buffers of the crawl's three pictures; each is released when the crawl ends, however it ends.
struct CrawlFiles {
    uint8_t* frame = nullptr;
    uint8_t* page1 = nullptr;
    uint8_t* page2 = nullptr;
    void release() {
        pc_farfree(frame);
        pc_farfree(page1);
        pc_farfree(page2);
    }
};

// A picture rectangle onto the screen.
void copy_to_screen(const uint8_t* image, int16_t sx, int16_t sy, int16_t tx, int16_t ty, int16_t width,
                    int16_t height) {
    blit_rect(image, nullptr, sx, sy, tx, ty, width, height, 0);
}

// One light step after a pause of busy_delay(6): the yes/no wait and the lights after the answer.
void idle_light_step() {
    busy_delay(6);
    animate_text_frame();
}

// The crawl up to its answer; false when a poll asked to skip.
bool crawl(CrawlFiles& files) {
    load_picture_kept("ctext.cpr", &files.frame, picture_a);
    if (poll_skip_key() == -1) return false;
    load_picture_kept("text1.cpr", &files.page1, picture_b);
    if (poll_skip_key() == -1) return false;
    load_picture_kept("text2.cpr", &files.page2, picture_c);

    for (int16_t y = 199; y >= 0; --y) {
        clear_bar(80, 1, 0, y);
        busy_delay(80);
    }
    if (poll_skip_key() == -1) return false;
    copy_to_screen(picture_a, 0, 0, 0, 0, 80, 92);

    const int16_t page1 = register_shape(picture_b, 0, 0, 80, 1);
    draw_shape(page1, 0, kEntryRow, 1);
    if (poll_skip_key() == -1) return false;
    for (int16_t line = 0; line < kFirstPageRows;) {
        if (poll_skip_key() == -1) return false;
        draw_shape(page1, 0, kEntryRow, 0);
        scroll_rows_up(kScrollFirst, kEntryRow, 1);
        ++line;
        set_shape_source(picture_b, page1, 0, line);
        animate_text_frame();
    }

    // From row 75 on the second page has run out: row 179 keeps its last row, which the scroll copies up.
    const int16_t page2 = register_shape(picture_c, 0, 0, 80, 1);
    draw_shape(page2, 0, kEntryRow, 1);
    for (int16_t line = 0; line < kSecondPageSteps;) {
        if (poll_skip_key() == -1) return false;
        if (line < kSecondPageRows) draw_shape(page2, 0, kEntryRow, 0);
        if (line < kHeadingRows) copy_to_screen(picture_c, 0, int16_t(137 + line), 0, int16_t(14 + line), 80, 1);
        animate_text_frame();
        scroll_rows_up(kScrollFirst, kEntryRow, 1);
        ++line;
        set_shape_source(picture_c, page2, 0, line);
    }
    return true;
}

// The yes/no prompt: no other key means anything here, Esc, Space and S included.
void offer_instructions() {
    copy_to_screen(picture_a, 0, 173, 20, 170, 61, 14);
    uint8_t answer = ' ';
    do {
        if (pc_key_waiting() != 0) answer = uint8_t(pc_read_key() & 0xFF);
        idle_light_step();
    } while (answer != 'N' && answer != 'n' && answer != 'y' && answer != 'Y');

    if (answer == 'N' || answer == 'n') {
        for (int i = 0; i < 160; ++i) idle_light_step();
        return;
    }
    for (int i = 0; i < 159; ++i) idle_light_step();
    set_cursor(24, 0);
    pc_print("Instructions: Loading...");
    uint8_t* page = nullptr;
    load_picture_kept("inst.cpr", &page, pc_screen_memory());
    pc_read_char();
    pc_farfree(page);
}

}  // namespace

void animate_text_frame() {
    if (lights_position == 326) lights_position = 18;
    const int16_t image = crawl_light_frames[lights_frame];
    copy_to_screen(picture_a, image, 193, lights_position, 4, 2, 7);
    copy_to_screen(picture_a, image, 193, int16_t(316 - lights_position), 82, 2, 7);
    if (lights_frame >= 120) lights_frame = 0;
    ++lights_frame;
    lights_position = int16_t(lights_position + 28);
}

int16_t scroll_intro_text() {
    CrawlFiles files;
    if (crawl(files)) offer_instructions();
    files.release();
    return 0;
}
