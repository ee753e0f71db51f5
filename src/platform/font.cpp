// font.cpp: the machine's own 8 x 8 font, drawn below as rows of pixels ('#' lit, '.' dark).
//
// Capitals and digits stand on rows 0..6 and lower case on rows 2..6, so row 7 stays dark between text
// rows except for descenders; column 7 stays dark between characters. Upright strokes are two pixels
// wide and level ones one pixel high, which keeps the face even on the narrow pixels of the 80-column
// mode and still crisp at 320 x 200. Box-drawing and block characters run to the cell edges so that
// neighbouring cells join. The table is built and checked at compile time: a malformed drawing does
// not compile.
#include "platform/font.h"

#include <array>

namespace vorth {
namespace {

using Glyph = std::array<uint8_t, 8>;
using FontTable = std::array<Glyph, 256>;

// Up to eight glyphs side by side: each row string holds that pixel row of every glyph, eight
// characters a glyph, one space between glyphs. `codes` names the glyphs from left to right.
struct Sheet {
    uint8_t codes[8];
    const char* rows[8];
};

// clang-format off
// The printable characters and the house of code 0x7F.
constexpr Sheet kAsciiSheets[] = {
    {{' ', '!', '"', '#', '$', '%', '&', '\''}, {
        "........ ...##... .##.##.. .##.##.. ...#.... ........ ..###... ...##...",
        "........ ...##... .##.##.. .##.##.. .######. ##...##. .##.##.. ...##...",
        "........ ...##... .#..#... #######. ##.#.... ##..##.. ..###... ..##....",
        "........ ...##... ........ .##.##.. .#####.. ...##... .###.##. ........",
        "........ ...##... ........ #######. ...#.##. ..##.... ##.###.. ........",
        "........ ........ ........ .##.##.. ######.. .##..##. ##..##.. ........",
        "........ ...##... ........ .##.##.. ...#.... ##...##. .###.##. ........",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    {{'(', ')', '*', '+', ',', '-', '.', '/'}, {
        "....##.. ..##.... ........ ........ ........ ........ ........ ........",
        "...##... ...##... .##.##.. ...##... ........ ........ ........ .....##.",
        "..##.... ....##.. ..###... ...##... ........ ........ ........ ....##..",
        "..##.... ....##.. #######. .######. ........ .######. ........ ...##...",
        "..##.... ....##.. ..###... ...##... ........ ........ ........ ..##....",
        "...##... ...##... .##.##.. ...##... ...##... ........ ...##... .##.....",
        "....##.. ..##.... ........ ........ ...##... ........ ...##... ##......",
        "........ ........ ........ ........ ..##.... ........ ........ ........",
    }},
    {{'0', '1', '2', '3', '4', '5', '6', '7'}, {
        ".#####.. ...##... .#####.. .#####.. ...###.. #######. ..####.. #######.",
        "##...##. ..###... ##...##. ##...##. ..####.. ##...... .##..... .....##.",
        "##..###. .####... .....##. .....##. .##.##.. ######.. ##...... ....##..",
        "##.#.##. ...##... ...###.. ..####.. ##..##.. .....##. ######.. ...##...",
        "###..##. ...##... .###.... .....##. #######. .....##. ##...##. ..##....",
        "##...##. ...##... ##...... ##...##. ....##.. ##...##. ##...##. ..##....",
        ".#####.. .######. #######. .#####.. ....##.. .#####.. .#####.. ..##....",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    {{'8', '9', ':', ';', '<', '=', '>', '?'}, {
        ".#####.. .#####.. ........ ........ ....##.. ........ .##..... .#####..",
        "##...##. ##...##. ........ ........ ...##... ........ ..##.... ##...##.",
        "##...##. ##...##. ...##... ...##... ..##.... .######. ...##... ....##..",
        ".#####.. .######. ...##... ...##... .##..... ........ ....##.. ...##...",
        "##...##. .....##. ........ ........ ..##.... .######. ...##... ...##...",
        "##...##. ....##.. ...##... ...##... ...##... ........ ..##.... ........",
        ".#####.. .####... ...##... ...##... ....##.. ........ .##..... ...##...",
        "........ ........ ........ ..##.... ........ ........ ........ ........",
    }},
    {{'@', 'A', 'B', 'C', 'D', 'E', 'F', 'G'}, {
        ".#####.. ..###... ######.. .#####.. #####... #######. #######. .#####..",
        "##...##. .##.##.. ##...##. ##...##. ##..##.. ##...... ##...... ##...##.",
        "##.####. ##...##. ##...##. ##...... ##...##. ##...... ##...... ##......",
        "##.#.##. ##...##. ######.. ##...... ##...##. ######.. ######.. ##..###.",
        "##.####. #######. ##...##. ##...... ##...##. ##...... ##...... ##...##.",
        "##...... ##...##. ##...##. ##...##. ##..##.. ##...... ##...... ##...##.",
        ".######. ##...##. ######.. .#####.. #####... #######. ##...... .#####..",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    {{'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O'}, {
        "##...##. .######. ...####. ##...##. ##...... ##...##. ##...##. .#####..",
        "##...##. ...##... .....##. ##..##.. ##...... ###.###. ###..##. ##...##.",
        "##...##. ...##... .....##. ##.##... ##...... #######. ####.##. ##...##.",
        "#######. ...##... .....##. ####.... ##...... ##.#.##. ##.####. ##...##.",
        "##...##. ...##... ##...##. ##.##... ##...... ##...##. ##..###. ##...##.",
        "##...##. ...##... ##...##. ##..##.. ##...... ##...##. ##...##. ##...##.",
        "##...##. .######. .#####.. ##...##. #######. ##...##. ##...##. .#####..",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    {{'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W'}, {
        "######.. .#####.. ######.. .#####.. .######. ##...##. ##...##. ##...##.",
        "##...##. ##...##. ##...##. ##...##. ...##... ##...##. ##...##. ##...##.",
        "##...##. ##...##. ##...##. ##...... ...##... ##...##. ##...##. ##...##.",
        "######.. ##...##. ######.. .#####.. ...##... ##...##. .##.##.. ##.#.##.",
        "##...... ##.#.##. ##.##... .....##. ...##... ##...##. .##.##.. #######.",
        "##...... ##..##.. ##..##.. ##...##. ...##... ##...##. ..###... ###.###.",
        "##...... .###.##. ##...##. .#####.. ...##... .#####.. ...#.... ##...##.",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    {{'X', 'Y', 'Z', '[', '\\', ']', '^', '_'}, {
        "##...##. ##...##. #######. ..####.. ........ ..####.. ...#.... ........",
        "##...##. ##...##. .....##. ..##.... ##...... ....##.. ..###... ........",
        ".##.##.. .##.##.. ....##.. ..##.... .##..... ....##.. .##.##.. ........",
        "..###... ..###... ...##... ..##.... ..##.... ....##.. ##...##. ........",
        ".##.##.. ..###... ..##.... ..##.... ...##... ....##.. ........ ........",
        "##...##. ..###... .##..... ..##.... ....##.. ....##.. ........ ........",
        "##...##. ..###... #######. ..####.. .....##. ..####.. ........ ........",
        "........ ........ ........ ........ ........ ........ ........ ########",
    }},
    {{'`', 'a', 'b', 'c', 'd', 'e', 'f', 'g'}, {
        "..##.... ........ ##...... ........ .....##. ........ ...####. ........",
        "...##... ........ ##...... ........ .....##. ........ ..##.... ........",
        "........ .#####.. ######.. .#####.. .######. .#####.. ######.. .######.",
        "........ .....##. ##...##. ##...... ##...##. ##...##. ..##.... ##...##.",
        "........ .######. ##...##. ##...... ##...##. #######. ..##.... ##...##.",
        "........ ##...##. ##...##. ##...... ##...##. ##...... ..##.... .######.",
        "........ .######. ######.. .#####.. .######. .#####.. ..##.... .....##.",
        "........ ........ ........ ........ ........ ........ ........ .#####..",
    }},
    {{'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o'}, {
        "##...... ...##... .....##. ##...... ..###... ........ ........ ........",
        "##...... ........ ........ ##...... ...##... ........ ........ ........",
        "######.. ..###... ....###. ##..##.. ...##... ######.. ######.. .#####..",
        "##...##. ...##... .....##. ##.##... ...##... ##.#.##. ##...##. ##...##.",
        "##...##. ...##... .....##. ####.... ...##... ##.#.##. ##...##. ##...##.",
        "##...##. ...##... .....##. ##.##... ...##... ##.#.##. ##...##. ##...##.",
        "##...##. ..####.. ##...##. ##..##.. ..####.. ##.#.##. ##...##. .#####..",
        "........ ........ .#####.. ........ ........ ........ ........ ........",
    }},
    {{'p', 'q', 'r', 's', 't', 'u', 'v', 'w'}, {
        "........ ........ ........ ........ ..##.... ........ ........ ........",
        "........ ........ ........ ........ ..##.... ........ ........ ........",
        "######.. .######. ######.. .######. ######.. ##...##. ##...##. ##...##.",
        "##...##. ##...##. ##...##. ##...... ..##.... ##...##. ##...##. ##.#.##.",
        "##...##. ##...##. ##...... .#####.. ..##.... ##...##. .##.##.. ##.#.##.",
        "######.. .######. ##...... .....##. ..##.... ##...##. ..###... #######.",
        "##...... .....##. ##...... ######.. ...###.. .######. ...#.... .##.##..",
        "##...... .....##. ........ ........ ........ ........ ........ ........",
    }},
    {{'x', 'y', 'z', '{', '|', '}', '~', 0x7F}, {
        "........ ........ ........ ....###. ...##... .###.... ........ ........",
        "........ ........ ........ ...##... ...##... ...##... ........ ...#....",
        "##...##. ##...##. #######. ...##... ...##... ...##... .###.##. ..###...",
        ".##.##.. ##...##. ....##.. .###.... ...##... ....###. ##.###.. .##.##..",
        "..###... ##...##. ...##... ...##... ...##... ...##... ........ ##...##.",
        ".##.##.. .######. ..##.... ...##... ...##... ...##... ........ ##...##.",
        "##...##. .....##. #######. ....###. ...##... .###.... ........ #######.",
        "........ .#####.. ........ ........ ........ ........ ........ ........",
    }},
};

// Pictures of the PC character set below 0x20 and above 0x7F: faces, suits, arrows, currency, shades,
// blocks, a few Greek letters and mathematical signs. Each comment names its row of glyphs.
constexpr Sheet kPcSheets[] = {
    // white face, black face, heart, diamond, club, spade, bullet, inverse bullet
    {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, {
        ".#####.. .#####.. ........ ...#.... ..###... ...#.... ........ ########",
        "#.....#. #######. .##.##.. ..###... ..###... ..###... ........ ########",
        "#.#.#.#. ##.#.##. #######. .#####.. ##.#.##. .#####.. ..###... ##...###",
        "#.....#. #######. #######. #######. #######. #######. .#####.. #.....##",
        "##...##. #.###.#. .#####.. .#####.. ##.#.##. #######. ..###... ##...###",
        "#.###.#. ##...##. ..###... ..###... ...#.... ...#.... ........ ########",
        ".#####.. .#####.. ...#.... ...#.... ..###... ..###... ........ ########",
        "........ ........ ........ ........ ........ ........ ........ ########",
    }},
    // ring, inverse ring, male, female, note, notes, sun, right triangle
    {{0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}, {
        "........ ######## ....###. ..###... ...##... ..#####. ...#.... #.......",
        "..###... ##...### .....##. .#...#.. ...###.. ..#...#. .#.#.#.. ###.....",
        ".#...#.. #.###.## ..###.#. .#...#.. ...#.##. ..#...#. ..###... #####...",
        ".#...#.. #.###.## .#...#.. ..###... ...#.... ..#...#. ###.###. #######.",
        ".#...#.. #.###.## .#...#.. ...#.... .###.... ###.###. ..###... #####...",
        "..###... ##...### .#...#.. .#####.. ####.... ###.###. .#.#.#.. ###.....",
        "........ ######## ..###... ...#.... .##..... ........ ...#.... #.......",
        "........ ######## ........ ........ ........ ........ ........ ........",
    }},
    // left triangle, up down arrow, double bang, pilcrow, section, thick bar, up down arrow with base, up arrow
    {{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}, {
        "......#. ...##... .##.##.. .######. ..####.. ........ ...##... ...##...",
        "....###. ..####.. .##.##.. ####.##. .##..... ........ ..####.. ..####..",
        "..#####. .######. .##.##.. ####.##. ..###... ........ ...##... .######.",
        "#######. ...##... .##.##.. .###.##. .##.##.. ........ ...##... ...##...",
        "..#####. .######. .##.##.. ...#.##. ..###... #######. ..####.. ...##...",
        "....###. ..####.. ........ ...#.##. ....##.. #######. ...##... ...##...",
        "......#. ...##... .##.##.. ...#.##. .####... #######. .######. ...##...",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    // down arrow, right arrow, left arrow, right angle, left right arrow, up triangle, down triangle, cent
    {{0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x9B}, {
        "...##... ........ ........ ........ ........ ........ ........ ...#....",
        "...##... ....#... ..#..... ........ .#...#.. ........ ........ .#####..",
        "...##... ....##.. .##..... ##...... ##...##. ...#.... #######. ##.#....",
        "...##... #######. #######. ##...... #######. ..###... .#####.. ##.#....",
        ".######. ....##.. .##..... ##...... ##...##. .#####.. ..###... ##.#....",
        "..####.. ....#... ..#..... #######. .#...#.. #######. ...#.... .#####..",
        "...##... ........ ........ ........ ........ ........ ........ ...#....",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    // pound, yen, inverted question, not, inverted bang, left guillemet, right guillemet, light shade
    {{0x9C, 0x9D, 0xA8, 0xAA, 0xAD, 0xAE, 0xAF, 0xB0}, {
        "..####.. ##...##. ...##... ........ ...##... ........ ........ #...#...",
        ".##..##. .##.##.. ........ ........ ........ ..##.##. ##.##... ..#...#.",
        ".##..... ..###... ...##... ........ ...##... .##.##.. .##.##.. #...#...",
        "####.... .######. ...##... #######. ...##... ##.##... ..##.##. ..#...#.",
        ".##..... ...##... ..##.... .....##. ...##... .##.##.. .##.##.. #...#...",
        ".##...#. .######. ##...##. .....##. ...##... ..##.##. ##.##... ..#...#.",
        "######.. ...##... .#####.. ........ ...##... ........ ........ #...#...",
        "........ ........ ........ ........ ........ ........ ........ ..#...#.",
    }},
    // medium shade, dark shade, full block, lower half, left half, right half, upper half, alpha
    {{0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0}, {
        "#.#.#.#. .###.### ######## ........ ####.... ....#### ######## ........",
        ".#.#.#.# ###.###. ######## ........ ####.... ....#### ######## ........",
        "#.#.#.#. .###.### ######## ........ ####.... ....#### ######## .###.##.",
        ".#.#.#.# ###.###. ######## ........ ####.... ....#### ######## ##.###..",
        "#.#.#.#. .###.### ######## ######## ####.... ....#### ........ ##..##..",
        ".#.#.#.# ###.###. ######## ######## ####.... ....#### ........ ##.###..",
        "#.#.#.#. .###.### ######## ######## ####.... ....#### ........ .###.##.",
        ".#.#.#.# ###.###. ######## ######## ####.... ....#### ........ ........",
    }},
    // sharp s, pi, sigma, micro, omega, infinity, identical, plus minus
    {{0xE1, 0xE3, 0xE4, 0xE6, 0xEA, 0xEC, 0xF0, 0xF1}, {
        ".####... ........ #######. ........ .#####.. ........ ........ ...##...",
        "##..##.. ........ ##...... ........ ##...##. ........ #######. ...##...",
        "##.##... #######. .##..... ##...##. ##...##. .##.##.. ........ .######.",
        "##.###.. .##.##.. ..##.... ##...##. ##...##. #..#..#. #######. ...##...",
        "##...##. .##.##.. .##..... ##...##. .##.##.. #..#..#. ........ ...##...",
        "##...##. .##.##.. ##...... ######.. .##.##.. .##.##.. #######. ........",
        "##.###.. .##.##.. #######. ##...... ###.###. ........ ........ .######.",
        "##...... ........ ........ ##...... ........ ........ ........ ........",
    }},
    // greater equal, less equal, divide, almost equal, degree, bullet operator, middle dot, square root
    {{0xF2, 0xF3, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB}, {
        ".##..... ....##.. ........ ........ ..###... ........ ........ ....####",
        "...##... ..##.... ...##... .###.##. .##.##.. ........ ........ ....##..",
        "....##.. .##..... ........ ##.###.. ..###... ........ ........ ....##..",
        "...##... ..##.... .######. ........ ........ ..###... ...##... #...##..",
        ".##..... ....##.. ........ .###.##. ........ ..###... ........ ##.##...",
        "........ ........ ...##... ##.###.. ........ ........ ........ .####...",
        ".######. .######. ........ ........ ........ ........ ........ ..##....",
        "........ ........ ........ ........ ........ ........ ........ ........",
    }},
    // superscript n, superscript two, black square
    {{0xFC, 0xFD, 0xFE}, {
        "#####... .###.... ........",
        "##..##.. #...#... ........",
        "##..##.. ..##.... .#####..",
        "##..##.. .#...... .#####..",
        "........ #####... .#####..",
        "........ ........ .#####..",
        "........ ........ ........",
        "........ ........ ........",
    }},
};
// clang-format on

// The box-drawing characters 0xB3..0xDA by the lines that leave the cell up, down, left and right:
// '0' none, '1' single, '2' double.
struct BoxJoint {
    uint8_t code;
    const char* arms;  // "UDLR"
};

constexpr BoxJoint kBoxJoints[] = {
    {0xB3, "1100"}, {0xB4, "1110"}, {0xB5, "1120"}, {0xB6, "2210"}, {0xB7, "0210"}, {0xB8, "0120"}, {0xB9, "2220"},
    {0xBA, "2200"}, {0xBB, "0220"}, {0xBC, "2020"}, {0xBD, "2010"}, {0xBE, "1020"}, {0xBF, "0110"}, {0xC0, "1001"},
    {0xC1, "1011"}, {0xC2, "0111"}, {0xC3, "1101"}, {0xC4, "0011"}, {0xC5, "1111"}, {0xC6, "1102"}, {0xC7, "2201"},
    {0xC8, "2002"}, {0xC9, "0202"}, {0xCA, "2022"}, {0xCB, "0222"}, {0xCC, "2202"}, {0xCD, "0022"}, {0xCE, "2222"},
    {0xCF, "1022"}, {0xD0, "2011"}, {0xD1, "0122"}, {0xD2, "0211"}, {0xD3, "2001"}, {0xD4, "1002"}, {0xD5, "0102"},
    {0xD6, "0201"}, {0xD7, "2211"}, {0xD8, "1122"}, {0xD9, "1010"}, {0xDA, "0101"},
};

// Accents over lower-case letters replace rows 0 and 1; the cedilla replaces row 7. A null row keeps
// the letter's own.
struct Mark {
    const char* row0;
    const char* row1;
    const char* row7;
};

constexpr Mark kAcute{".....#..", "....#...", nullptr};
constexpr Mark kGrave{".#......", "..#.....", nullptr};
constexpr Mark kCircumflex{"...#....", "..#.#...", nullptr};
constexpr Mark kDieresis{".##.##..", "........", nullptr};
constexpr Mark kRing{"..###...", "..#.#...", nullptr};
constexpr Mark kTilde{".##..#..", "#..##...", nullptr};
constexpr Mark kCedilla{nullptr, nullptr, "...##..."};

struct Accented {
    uint8_t code;
    char base;
    Mark mark;
};

constexpr Accented kAccented[] = {
    {0x80, 'C', kCedilla},    {0x81, 'u', kDieresis},   {0x82, 'e', kAcute},      {0x83, 'a', kCircumflex},
    {0x84, 'a', kDieresis},   {0x85, 'a', kGrave},      {0x86, 'a', kRing},       {0x87, 'c', kCedilla},
    {0x88, 'e', kCircumflex}, {0x89, 'e', kDieresis},   {0x8A, 'e', kGrave},      {0x8B, 'i', kDieresis},
    {0x8C, 'i', kCircumflex}, {0x8D, 'i', kGrave},      {0x93, 'o', kCircumflex}, {0x94, 'o', kDieresis},
    {0x95, 'o', kGrave},      {0x96, 'u', kCircumflex}, {0x97, 'u', kGrave},      {0x98, 'y', kDieresis},
    {0xA0, 'a', kAcute},      {0xA1, 'i', kAcute},      {0xA2, 'o', kAcute},      {0xA3, 'u', kAcute},
    {0xA4, 'n', kTilde},
};

// What a code without a drawing of its own shows.
constexpr const char* kSmallBox[8] = {
    "........", ".#####..", ".#...#..", ".#...#..", ".#...#..", ".#####..", "........", "........",
};

// One row of eight pixels from its drawing. Anything but '#' and '.', or a wrong length, stops the
// compilation.
constexpr uint8_t row_bits(const char* row) {
    uint8_t bits = 0;
    for (int column = 0; column < 8; ++column) {
        if (row[column] == '#')
            bits |= uint8_t(0x80 >> column);
        else if (row[column] != '.')
            throw "a glyph row holds only '#' and '.', eight of them";
    }
    if (row[8] != '\0') throw "a glyph row holds only '#' and '.', eight of them";
    return bits;
}

constexpr int text_length(const char* text) {
    int length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

// Copies a sheet's glyphs into the table; every code is drawn once only.
constexpr void draw_sheet(FontTable& font, std::array<bool, 256>& drawn, const Sheet& sheet) {
    const int width = text_length(sheet.rows[0]);
    if ((width + 1) % 9 != 0) throw "a sheet row holds whole glyphs, one space apart";
    const int count = (width + 1) / 9;
    for (int index = 0; index < 8; ++index)
        if ((index < count) != (sheet.codes[index] != 0)) throw "a sheet names each of its glyphs";
    for (int index = 0; index < count; ++index) {
        const uint8_t code = sheet.codes[index];
        if (drawn[code]) throw "a code is drawn twice";
        drawn[code] = true;
        for (int line = 0; line < 8; ++line) {
            const char* row = sheet.rows[line];
            if (text_length(row) != width) throw "the rows of a sheet are the same length";
            if (index + 1 < count && row[index * 9 + 8] != ' ') throw "glyphs on a sheet are one space apart";
            char pixels[9] = {};
            for (int column = 0; column < 8; ++column) pixels[column] = row[index * 9 + column];
            font[code][line] = row_bits(pixels);
        }
    }
}

// Rows (for level lines) or columns (for upright lines) of a single or double line.
struct LinePixels {
    int count = 0;
    int at[4] = {};
};

constexpr LinePixels level_rows(int weight) {
    if (weight == 1) return {1, {3}};
    if (weight == 2) return {2, {2, 4}};
    return {};
}

constexpr LinePixels upright_columns(int weight) {
    if (weight == 1) return {2, {3, 4}};
    if (weight == 2) return {4, {1, 2, 5, 6}};
    return {};
}

// A box-drawing glyph from its arms. Each arm runs from its edge across the lines it meets; a single
// arm that ends on a double line passing through stops at the nearer of the two. The gap between the
// two strokes of a double arm is kept open through every double line it crosses, so double lines
// turn and branch as two parallel tracks.
constexpr Glyph box_glyph(const char* arms) {
    const int up = arms[0] - '0', down = arms[1] - '0', left = arms[2] - '0', right = arms[3] - '0';
    const int upright = up > down ? up : down;
    const int level = left > right ? left : right;
    const LinePixels rows = level_rows(level);
    const LinePixels columns = upright_columns(upright);
    const int top_row = level ? rows.at[0] : 3, bottom_row = level ? rows.at[rows.count - 1] : 4;
    const int left_column = upright ? columns.at[0] : 3;
    const int right_column = upright ? columns.at[columns.count - 1] : 4;
    const bool level_through = left && right, upright_through = up && down;

    bool single[8][8] = {}, twin[8][8] = {};
    auto mark = [&](int weight, int x, int y) { (weight == 2 ? twin : single)[y][x] = true; };
    // Upright arms.
    for (int c = 0; c < columns.count; ++c) {
        const int x = columns.at[c];
        if (up) {
            const int end = (up == 1 && level == 2 && level_through && !down) ? top_row : bottom_row;
            for (int y = 0; y <= end; ++y) mark(up, x, y);
        }
        if (down) {
            const int start = (down == 1 && level == 2 && level_through && !up) ? bottom_row : top_row;
            for (int y = start; y < 8; ++y) mark(down, x, y);
        }
    }
    // Level arms.
    for (int r = 0; r < rows.count; ++r) {
        const int y = rows.at[r];
        if (left) {
            const int end = (left == 1 && upright == 2 && upright_through && !right) ? 2 : right_column;
            for (int x = 0; x <= end; ++x) mark(left, x, y);
        }
        if (right) {
            const int start = (right == 1 && upright == 2 && upright_through && !left) ? 5 : left_column;
            for (int x = start; x < 8; ++x) mark(right, x, y);
        }
    }
    // Open the gaps of the double arms.
    for (int i = 0; i < 8; ++i) {
        if (up == 2 && i <= 3) twin[i][3] = twin[i][4] = false;
        if (down == 2 && i >= 3) twin[i][3] = twin[i][4] = false;
        if (left == 2 && i <= 4) twin[3][i] = false;
        if (right == 2 && i >= 3) twin[3][i] = false;
    }
    Glyph glyph{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (single[y][x] || twin[y][x]) glyph[y] |= uint8_t(0x80 >> x);
    return glyph;
}

constexpr FontTable build_font() {
    FontTable font{};
    std::array<bool, 256> drawn{};
    for (const Sheet& sheet : kAsciiSheets) draw_sheet(font, drawn, sheet);
    for (const Sheet& sheet : kPcSheets) draw_sheet(font, drawn, sheet);
    for (const BoxJoint& joint : kBoxJoints) {
        if (drawn[joint.code]) throw "a code is drawn twice";
        drawn[joint.code] = true;
        font[joint.code] = box_glyph(joint.arms);
    }
    for (const Accented& letter : kAccented) {
        if (drawn[letter.code]) throw "a code is drawn twice";
        drawn[letter.code] = true;
        Glyph glyph = font[uint8_t(letter.base)];
        if (letter.mark.row0) glyph[0] = row_bits(letter.mark.row0);
        if (letter.mark.row1) glyph[1] = row_bits(letter.mark.row1);
        if (letter.mark.row7) glyph[7] = row_bits(letter.mark.row7);
        font[letter.code] = glyph;
    }
    // Codes 0 and 0xFF are blanks, as the space is; every other code left over shows the small box.
    drawn[0x00] = drawn[0xFF] = true;
    for (int code = 0; code < 256; ++code)
        if (!drawn[code])
            for (int line = 0; line < 8; ++line) font[code][line] = row_bits(kSmallBox[line]);
    return font;
}

constexpr FontTable kFont = build_font();

}  // namespace

const uint8_t* font8x8_glyph(uint8_t character) { return kFont[character].data(); }

}  // namespace vorth
