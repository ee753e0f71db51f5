// main.cpp: vorth-art, the data generator: draws the game's pictures and writes its eighteen data files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output.h"
#include "pictures.h"

namespace fs = std::filesystem;
using namespace vorth::art;

namespace {

void usage(std::FILE* to) {
    std::fputs(
        "usage: vorth-art OUTDIR [--overrides DIR] [--compose] [--zoom N] [--previews-only]\n"
        "Draws the game's pictures and writes the sixteen .cpr files, rnd.dat and rnd2.dat into OUTDIR,\n"
        "with a PNG preview of every picture in OUTDIR/preview/ and the desktop icons in OUTDIR/icons/.\n"
        "  --overrides DIR   a 320 x 200 PNG named like a picture (menu2.png) in DIR replaces that picture\n"
        "  --compose         also writes screens composed the way the program shows them (preview/compose/)\n"
        "  --previews-only   writes the previews and nothing else\n"
        "  --zoom N          also writes every preview N times larger (preview/zoom/)\n",
        to);
}

struct Options {
    fs::path out;
    fs::path overrides;
    bool compose = false;
    bool previews_only = false;
    int zoom = 0;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (arg == "--overrides" && i + 1 < argc) {
            options.overrides = argv[++i];
        } else if (arg == "--compose") {
            options.compose = true;
        } else if (arg == "--previews-only") {
            options.previews_only = true;
        } else if (arg == "--zoom" && i + 1 < argc) {
            options.zoom = std::atoi(argv[++i]);
            if (options.zoom < 1 || options.zoom > 8) return false;
        } else if (!arg.empty() && arg[0] != '-' && options.out.empty()) {
            options.out = arg;
        } else {
            std::fprintf(stderr, "vorth-art: unexpected argument '%s'\n", arg.c_str());
            return false;
        }
    }
    return !options.out.empty();
}

bool fail(const std::string& message) {
    std::fprintf(stderr, "vorth-art: %s\n", message.c_str());
    return false;
}

bool generate(const Options& options) {
    std::error_code ec;
    fs::create_directories(options.out / "preview", ec);
    if (ec) return fail("cannot create " + (options.out / "preview").string() + ": " + ec.message());
    std::string error;

    if (!options.previews_only) {
        if (!write_bytes(options.out / "rnd.dat", dissolve_order_file(kTitleOrderSeed), error) ||
            !write_bytes(options.out / "rnd2.dat", dissolve_order_file(kMenuOrderSeed), error))
            return fail(error);
    }

    PictureSet done;
    for (const PictureRecipe& recipe : kRecipes) {
        const std::string name = recipe.name;
        Canvas canvas;
        const fs::path hand_made = options.overrides.empty() ? fs::path() : options.overrides / (name + ".png");
        if (!hand_made.empty() && fs::exists(hand_made)) {
            auto read = read_picture_png(hand_made, error);
            if (!read) return fail(error);
            canvas = *read;
            std::printf("vorth-art: %s.cpr from %s\n", name.c_str(), hand_made.string().c_str());
        } else {
            canvas = recipe.draw(done);
        }
        done.put(name, canvas);
        if (!write_preview(options.out / "preview" / (name + ".png"), canvas, error)) return fail(error);
        if (options.zoom > 1) {
            fs::create_directories(options.out / "preview" / "zoom", ec);
            if (!write_preview(options.out / "preview" / "zoom" / (name + ".png"), canvas, error, options.zoom))
                return fail(error);
        }
        if (options.previews_only) continue;
        std::vector<uint8_t> stream;
        if (!encode_picture(canvas, stream, error)) return fail(name + ".cpr: " + error);
        if (!write_bytes(options.out / (name + ".cpr"), stream, error)) return fail(error);
    }
    if (!options.previews_only && !write_icons(done.get("kq_shp"), options.out / "icons", error)) return fail(error);
    if (options.compose) {
        fs::create_directories(options.out / "preview" / "compose", ec);
        write_composed_previews(done, (options.out / "preview" / "compose").string());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        usage(stderr);
        return 2;
    }
    return generate(options) ? 0 : 1;
}
