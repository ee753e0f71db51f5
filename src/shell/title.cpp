// title.cpp: the title sequence of the no-argument run mode: reveal, dissolve and the sprite animation.
#include "graphics/graphics.h"
#include "intro/intro.h"
#include "picture/picture.h"
#include "platform/pc.h"
#include "shell/shell.h"

namespace {

// Start values of the title sprites: entry k begins in its group of four frames at phase k mod 4. Entries
// 0..8 stand in a row at y 107, entries 9..19 form an arch above it.
constexpr TitleSprite kTitleSpritesAtStart[20] = {
    {0, 16, 107},   {5, 48, 107},   {10, 80, 107}, {15, 116, 107}, {16, 148, 107}, {21, 188, 107}, {26, 220, 107},
    {31, 256, 107}, {32, 288, 107}, {37, 16, 69},  {42, 48, 63},   {47, 64, 40},   {48, 84, 21},   {53, 116, 7},
    {58, 152, 2},   {63, 188, 7},   {64, 220, 21}, {69, 240, 40},  {74, 256, 63},  {79, 288, 70}};

// The title sprites' frames come from tiles 220 + frame of the tile sheet: 4 bytes by 11 rows each.
constexpr int16_t kFirstSpriteTile = 220;
constexpr int16_t kTileBytes = 4;
constexpr int16_t kTileRows = 11;

}  // namespace

TitleSprite title_sprites[20];

void reset_title_state() {
    for (int k = 0; k < 20; ++k) title_sprites[k] = kTitleSpritesAtStart[k];
}

void title_frame() {
    for (TitleSprite& sprite : title_sprites) {
        // Each sprite loops through its four frames 4g .. 4g + 3.
        sprite.frame = int16_t(sprite.frame + 1);
        if (sprite.frame % 4 == 0) sprite.frame = int16_t(sprite.frame - 4);
        blit_tile(picture_a, int16_t(kFirstSpriteTile + sprite.frame), sprite.x, sprite.y, kTileBytes, kTileRows);
    }
}

void title_sequence() {
    load_picture("kq_shp.cpr", picture_a);
    load_picture("kq_scr.cpr", picture_b);
    set_video_mode(4);
    select_palette(1);
    // The identity order over the first 4800 cells reveals rows 0..119 from the top down.
    for (int16_t i = 0; i < 4800; ++i) dissolve_order[i] = i;
    dissolve_copy(picture_a, dissolve_order, 0, 4799);
    load_dissolve_order(dissolve_order, kDissolveRnd);
    dissolve_copy(picture_b, dissolve_order, 0, 2639);
    dissolve_copy(picture_b, dissolve_order, 2640, 5759);
    dissolve_copy(picture_b, dissolve_order, 5760, 7999);
    for (int i = 0; i < 50; ++i) title_frame();
    introduction();
}
