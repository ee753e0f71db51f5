// layout.h: where the program reads from and draws to in each picture, as the drawings must honour it.
// Positions are (pixel column, row); widths of shapes and copies are in pixels here.
#pragma once

#include <array>

namespace vorth::art {

struct Place {
    int x, y;
};
struct Rect {
    int x, y, w, h;
};

// ---- Title: 20 animated sprites of 16 x 11 at these screen places; sprite k owns frames 4k .. 4k + 3, and
// frame f is tile 220 + f of the first picture: column 16 * (f mod 20), row 121 + 11 * (f div 20).
constexpr int kTitleSprites = 20;
constexpr std::array<Place, kTitleSprites> kTitleSpritePlaces = {{
    {16, 107}, {48, 107}, {80, 107}, {116, 107}, {148, 107}, {188, 107}, {220, 107}, {256, 107}, {288, 107}, {16, 69},
    {48, 63},  {64, 40},  {84, 21},  {116, 7},   {152, 2},   {188, 7},   {220, 21},  {240, 40},  {256, 63},  {288, 70},
}};
constexpr int kTitleTileW = 16, kTitleTileH = 11, kTitleSheetTop = 121;
constexpr Place title_tile_place(int frame) { return {16 * (frame % 20), kTitleSheetTop + 11 * (frame / 20)}; }
constexpr int kTitleRevealRows = 120;

// ---- Menu: the five highlight bars.
constexpr std::array<Rect, 5> kMenuBars = {{
    {48, 94, 120, 13},
    {48, 114, 120, 13},
    {48, 134, 204, 13},
    {48, 154, 188, 13},
    {48, 174, 96, 13},
}};

// ---- Training mission: screen places over the cockpit.
constexpr Rect kViewWindow = {80, 6, 152, 66};
constexpr Place kViewStart = {80, 80};
constexpr Place kGaugeLowLeft = {40, 174}, kGaugeMidLeft = {88, 82}, kGaugeMidRight = {196, 82};
constexpr Place kBlinkLeft = {100, 133}, kBlinkRight = {204, 133};
constexpr Rect kFlashArea = {120, 109, 80, 15};
constexpr Place kTypePanel = {124, 110};
constexpr Place kMonitor = {132, 155};
constexpr Place kShieldGauge = {64, 118};
constexpr Place kWarningLeft = {72, 12}, kWarningRight = {236, 12};
constexpr Place kSteering = {148, 89};
constexpr Place kLaser = {112, 38};  // drawn at column 114, which is byte column 28
constexpr Place kTouchdown = {140, 108};
constexpr Place kGridStart = {60, 33};
constexpr int kGridW = 36, kGridH = 25;

// ---- Training mission: the sprite sheet map (sheet place and size in pixels).
struct Sprite {
    const char* name;
    Rect rect;
};
constexpr Rect kTargetLooks[6] = {{0, 0, 28, 16},  {32, 0, 28, 16},  {64, 0, 28, 16},
                                  {96, 0, 28, 16}, {256, 0, 28, 16}, {288, 0, 28, 16}};
constexpr Rect kTargetMask = {128, 0, 28, 16};
constexpr Rect kSaveUnderA = {0, 16, 28, 16}, kSaveUnderB = {32, 16, 28, 16};
constexpr Rect kTouchdownFrames[5] = {
    {160, 16, 24, 12}, {192, 16, 24, 12}, {224, 16, 24, 12}, {256, 16, 24, 12}, {288, 16, 24, 12}};
constexpr Rect kGaugeLowFrames[2] = {{32, 32, 24, 16}, {0, 32, 24, 16}};
constexpr Rect kSteerUpDown = {64, 32, 20, 12}, kSteerRight = {96, 32, 20, 12}, kSteerLeft = {128, 32, 20, 12};
constexpr Rect kPanelStandard = {160, 32, 72, 11};
constexpr Rect kGaugeMidLeftFrames[2] = {{48, 48, 36, 16}, {0, 48, 36, 16}};
constexpr Rect kShieldLevels[4] = {{192, 48, 28, 32}, {160, 48, 28, 32}, {128, 48, 28, 32}, {96, 48, 28, 32}};
constexpr Rect kWarningLeftFrames[2] = {{224, 48, 4, 54}, {240, 48, 4, 54}};
constexpr Rect kWarningRightFrames[2] = {{256, 48, 4, 54}, {272, 48, 4, 54}};
constexpr Rect kTerminated = {288, 48, 28, 24};
constexpr Rect kGaugeMidRightFrames[2] = {{48, 64, 36, 16}, {0, 64, 36, 16}};
constexpr Rect kBlinkFrames[2] = {{16, 80, 16, 8}, {0, 80, 16, 8}};  // first at the left place
constexpr Rect kMonitorContact = {96, 80, 52, 20};
constexpr Rect kGridSprite = {160, 80, 36, 25};
constexpr Rect kLaserSprite = {0, 96, 92, 33};
constexpr Rect kPanelLanding = {96, 112, 72, 11}, kPanelAggressive = {176, 112, 72, 11};
constexpr Rect kExplosionFrames[4] = {{224, 144, 28, 16}, {160, 144, 28, 16}, {96, 144, 28, 16}, {32, 144, 28, 16}};
constexpr Rect kMonitorNeutral = {0, 179, 52, 20}, kMonitorSearch = {64, 179, 52, 20};

// ---- Introduction: where the animation copies its pieces from the sheet and puts them on the screen.
constexpr Rect kIntroBand = {0, 1, 212, 32};  // opens outward to (98, 110)
constexpr Place kIntroBandScreen = {98, 110};
constexpr int kIntroBeamRow = 71, kIntroBeamFrom = 110, kIntroBeamTo = 232;
constexpr Place kIntroFlashScreen = {228, 61};  // nine 20 x 22 frames from (24k, 34)
constexpr int kIntroFlashW = 20, kIntroFlashH = 22, kIntroFlashRow = 34, kIntroFlashPitch = 24;
constexpr Rect kIntroRising = {0, 55, 208, 16};  // rises to (106, 94)
constexpr Place kIntroRisingScreen = {106, 94};
constexpr Rect kIntroUnrolling = {0, 72, 208, 11};  // unrolls at (98, 142)
constexpr Place kIntroUnrollingScreen = {98, 142};
constexpr int kIntroCaptionX = 212, kIntroCaptionW = 104, kIntroCaptionH = 9;  // rows 1, 10, .. 46
constexpr Place kIntroCaptionScreen = {130, 68};
constexpr Rect kIntroStrip = {0, 83, 320, 8};  // rises to row 192

// ---- Text crawl and instructions.
constexpr int kPanelRows = 92;                     // ctext rows 0..91: the upper panel
constexpr Rect kPromptSource = {0, 173, 244, 14};  // shown at (20, 170)
constexpr Place kPromptScreen = {20, 170};
constexpr int kLightImagesRow = 193, kLightW = 8, kLightH = 7;
constexpr int kLightsRowTop = 4, kLightsRowBottom = 82, kFirstLight = 18, kLightPitch = 28, kLights = 11;
constexpr int kHeadingRows = 63, kHeadingScreenRow = 14, kHeadingSourceRow = 137;
constexpr int kPage1Rows = 193, kPage2Rows = 75;
constexpr int kCrawlTop = 116, kCrawlBottom = 179;

}  // namespace vorth::art
