// main.cpp: vorth-art, the data generator: draws the game's pictures and writes its eighteen data files.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "output.h"
#include "pictures.h"

namespace fs = std::filesystem;
using namespace vorth::art;

namespace {

#ifndef VORTH_VERSION
#define VORTH_VERSION "unknown"
#endif

// Printed whole for --help in place of the help CLI11 would build. The option list, the zoom range
// and the exit statuses are repeated here by hand, so a change in parse or main has to be made
// here too.
constexpr const char* kUsage =
    "usage: vorth-art [options] OUTDIR\n"
    "       vorth-art --help | --version\n"
    "Draws the game's pictures and writes the sixteen .cpr files, rnd.dat and rnd2.dat into OUTDIR,\n"
    "with a PNG preview of every picture in OUTDIR/preview/, the desktop icons in OUTDIR/icons/ and the\n"
    "web app's maskable icon in OUTDIR/web/.\n"
    "Options come before or after OUTDIR; a value as --option VALUE or --option=VALUE; -- ends them.\n"
    "  --overrides DIR   a 320 x 200 PNG named like a picture (menu2.png) in DIR replaces that picture\n"
    "  --compose         also writes screens composed the way the program shows them (preview/compose/)\n"
    "  --previews-only   writes the previews and nothing else\n"
    "  --zoom N          also writes every preview N times larger (preview/zoom/; 1 to 8)\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "exit status: 0 success, 1 a file could not be read or written, 2 bad usage\n";

constexpr int kExitBadUsage = 2;

// Filled by parse and then read by generate. An empty overrides path means no replacement
// pictures, and zoom stays 0 when --zoom is absent.
struct Options {
    fs::path out;
    fs::path overrides;
    bool compose = false;
    bool previews_only = false;
    int zoom = 0;
};

// Returns the exit status so that parse can report and leave in one statement.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "vorth-art: %s (vorth-art --help tells how to use it)\n", message.c_str());
    return kExitBadUsage;
}

// Parses the command line; a status to exit with at once, or -1 to go on.
int parse(int argc, char** argv, Options& options) {
    CLI::App app("", "vorth-art");
    app.set_help_flag("-h,--help");
    app.set_version_flag("--version", std::string("vorth-art ") + VORTH_VERSION);
    std::string out, overrides;
    app.add_option("outdir", out);
    app.add_option("--overrides", overrides);
    app.add_flag("--compose", options.compose);
    app.add_flag("--previews-only", options.previews_only);
    // No variable is bound to --zoom: the validator converts the text itself and stores the number
    // in options, and an empty string returned tells CLI11 that the value is accepted.
    app.add_option("--zoom")->check(CLI::Validator(
        [&options](std::string& text) {
            int n = 0;
            const char* end = text.data() + text.size();
            const auto [at, failure] = std::from_chars(text.data(), end, n);
            // The whole text must be used up: "4x" stops with at before end, "0" and "9" miss the
            // range, and a number too large for int sets failure.
            if (text.empty() || failure != std::errc() || at != end || n < 1 || n > 8)
                return "needs a whole number from 1 to 8, not '" + text + "'";
            options.zoom = n;
            return std::string();
        },
        ""));
    // Help and version requests also arrive as exceptions derived from ParseError, so the general
    // handler has to stay last or it would turn them into usage errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(kUsage, stdout);
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::printf("vorth-art %s\n", VORTH_VERSION);
        return 0;
    } catch (const CLI::ArgumentMismatch& error) {
        // The part before the first colon names the option; the rest of the library's message is
        // replaced by plainer words.
        const std::string what = error.what();
        return usage_error(what.substr(0, what.find(':')) + " needs a value");
    } catch (const CLI::ExtrasError& error) {
        const std::string what = error.what();
        return usage_error("unknown option or argument" + what.substr(what.find(':')));
    } catch (const CLI::ParseError& error) { return usage_error(error.what()); }
    // The outdir option is not marked as required, so a missing folder shows up here as an empty
    // string and gets its own message.
    if (out.empty()) return usage_error("no OUTDIR given: the folder to draw the data files into");
    if (out == "-") return usage_error("OUTDIR is a folder of many files: - (standard output) cannot hold them");
    // The count tells an explicitly empty value, as in --overrides=, from an option that was not
    // given.
    if (app.count("--overrides") && overrides.empty()) return usage_error("--overrides needs a folder");
    options.out = out;
    options.overrides = overrides;
    return -1;
}

bool fail(const std::string& message) {
    std::fprintf(stderr, "vorth-art: %s\n", message.c_str());
    return false;
}

// Stops at the first failure that a step reports through error, leaving the files already written
// in place.
bool generate(const Options& options) {
    std::error_code ec;
    // Creating the preview folder creates OUTDIR as its parent as well.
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
        // Without an overrides folder the path stays empty; joining an empty folder with the name
        // would look for the picture in the current directory.
        const fs::path hand_made = options.overrides.empty() ? fs::path() : options.overrides / (name + ".png");
        if (!hand_made.empty() && fs::exists(hand_made)) {
            // A replacement that exists but cannot be read ends the run; the drawn picture is not
            // used in its place.
            auto read = read_picture_png(hand_made, error);
            if (!read) return fail(error);
            canvas = *read;
            std::printf("vorth-art: %s.cpr from %s\n", name.c_str(), hand_made.string().c_str());
        } else {
            canvas = recipe.draw(done);
        }
        // Stored before the next recipe runs, because later drawings may build on earlier ones:
        // draw_intro_sheet fetches "teskvrth" from here, so that recipe must come first. A
        // replacement picture is passed on in the same way.
        done.put(name, canvas);
        if (!write_preview(options.out / "preview" / (name + ".png"), canvas, error)) return fail(error);
        // A factor of 1 would only repeat the plain preview, so it writes no second copy.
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
    if (!options.previews_only &&
        !write_maskable_icon(done.get("kq_shp"), options.out / "web" / "vorth-maskable-512.png", error))
        return fail(error);
    // Also done with --previews-only, since the set is filled in either case and the screens go
    // below preview/.
    if (options.compose) {
        fs::create_directories(options.out / "preview" / "compose", ec);
        write_composed_previews(done, (options.out / "preview" / "compose").string());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Zero counts as a status too: help and version end the program here with success.
    if (const int status = parse(argc, argv, options); status >= 0) return status;
    return generate(options) ? 0 : 1;
}
