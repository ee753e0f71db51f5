// pictures.h: the game's sixteen pictures, each drawn by one function, and the order they are made in.
#pragma once

#include <map>
#include <string>

#include "canvas.h"

namespace vorth::art {

// The pictures finished so far, by name without ".cpr": later pictures build on earlier ones (the title's
// sprite tiles on the title picture, the landing frames on the base, the introduction's pieces on its
// background), whether those were drawn here or replaced by a hand-made file.
class PictureSet {
public:
    const Canvas& get(const std::string& name) const { return pictures_.at(name); }
    void put(const std::string& name, const Canvas& canvas) { pictures_[name] = canvas; }

private:
    std::map<std::string, Canvas> pictures_;
};

using DrawPicture = Canvas (*)(const PictureSet& done);

struct PictureRecipe {
    const char* name;  // file name without ".cpr"
    DrawPicture draw;
};

// Title (title_art.cpp).
Canvas draw_title_screen(const PictureSet& done);  // kq_scr
Canvas draw_title_sheet(const PictureSet& done);   // kq_shp
// Menu (menu_art.cpp).
Canvas draw_menu_first(const PictureSet& done);  // menu1
Canvas draw_menu(const PictureSet& done);        // menu2
// Training mission (cockpit_art.cpp, sheet_art.cpp, scenery_art.cpp).
Canvas draw_cockpit(const PictureSet& done);       // spacein
Canvas draw_sprite_sheet(const PictureSet& done);  // shps
Canvas draw_scenery_a(const PictureSet& done);     // bkg
Canvas draw_scenery_b(const PictureSet& done);     // bkg2
Canvas draw_base_a(const PictureSet& done);        // vrtbase
Canvas draw_base_b(const PictureSet& done);        // vb2
// Introduction (intro_art.cpp).
Canvas draw_intro_background(const PictureSet& done);  // teskvrth
Canvas draw_intro_sheet(const PictureSet& done);       // vorthin
// Text crawl and instructions (text_art.cpp).
Canvas draw_crawl_frame(const PictureSet& done);   // ctext
Canvas draw_story_page1(const PictureSet& done);   // text1
Canvas draw_story_page2(const PictureSet& done);   // text2
Canvas draw_instructions(const PictureSet& done);  // inst

// Every picture, in an order in which each one's sources come first.
inline constexpr PictureRecipe kRecipes[] = {
    {"kq_scr", draw_title_screen},
    {"kq_shp", draw_title_sheet},
    {"menu1", draw_menu_first},
    {"menu2", draw_menu},
    {"vrtbase", draw_base_a},
    {"vb2", draw_base_b},
    {"spacein", draw_cockpit},
    {"shps", draw_sprite_sheet},
    {"bkg", draw_scenery_a},
    {"bkg2", draw_scenery_b},
    {"teskvrth", draw_intro_background},
    {"vorthin", draw_intro_sheet},
    {"ctext", draw_crawl_frame},
    {"text1", draw_story_page1},
    {"text2", draw_story_page2},
    {"inst", draw_instructions},
};

// Screens as the program composes them from the finished pictures, for review (compose.cpp).
void write_composed_previews(const PictureSet& done, const std::string& directory);

}  // namespace vorth::art
