// compose.cpp: screens composed from the finished pictures the way the program copies them, for review.
#include <cstdio>

#include "layout.h"
#include "output.h"
#include "pictures.h"

namespace vorth::art {

namespace {

// Copies the 4 x 2-pixel cells order[first..last] of a picture over the screen, as the dissolve does.
void dissolve(Canvas& screen, const Canvas& picture, const std::vector<uint8_t>& order_file, int first, int last) {
    for (int i = first; i <= last; ++i) {
        const int offset = order_file[size_t(2 * i)] | order_file[size_t(2 * i + 1)] << 8;
        const int x = (offset % 80) * 4, y = (offset / 80) * 2;
        screen.blit(picture, x, y, 4, 2, x, y);
    }
}

void save(const std::string& directory, const char* name, const Canvas& canvas) {
    std::string error;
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
    dissolve(screen, title, dissolve_order_file(kTitleOrderSeed), 0, 2639);
    save(directory, "title-2-dissolving", screen);
    screen = title;
    for (int k = 0; k < kTitleSprites; ++k) {
        const int frame = 4 * k + (k + 2) % 4;
        const Place tile = title_tile_place(frame);
        const Place at = kTitleSpritePlaces[size_t(k)];
        screen.blit(sheet, tile.x, tile.y, kTitleTileW, kTitleTileH, at.x, at.y);
    }
    save(directory, "title-3-final", screen);
}

void compose_menu(const PictureSet& done, const std::string& directory) {
    Canvas screen = done.get("menu1");
    dissolve(screen, done.get("menu2"), dissolve_order_file(kMenuOrderSeed), 0, 3999);
    save(directory, "menu-1-dissolving", screen);
    for (int n : {0, 2, 4}) {
        screen = done.get("menu2");
        const Rect bar = kMenuBars[size_t(n)];
        screen.invert_rect(bar.x, bar.y, bar.w, bar.h);
        save(directory, ("menu-2-bar" + std::to_string(n)).c_str(), screen);
    }
}

}  // namespace

void write_composed_previews(const PictureSet& done, const std::string& directory) {
    compose_title(done, directory);
    compose_menu(done, directory);
}

}  // namespace vorth::art
