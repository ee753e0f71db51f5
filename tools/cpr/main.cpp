// main.cpp: vorth-cpr, the picture tool: decodes, encodes and describes compressed picture files with the
// game's own codec, run on an emulated PC.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cga_image.h"
#include "graphics/graphics.h"
#include "picture/picture.h"
#include "platform/machine.h"
#include "platform/system_text.h"
#include "stream_info.h"

namespace {

using vorth::cpr::kCgaImageBytes;

// main returns one of these three codes. A failed write also counts as bad input, since decode and
// encode pass every failure of theirs through input_error.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitBadUsage = 2;

#ifndef VORTH_VERSION
// A build may define its own value. It has to be a C string, because main passes it to printf's
// %s.
#define VORTH_VERSION "unknown"
#endif

// main prints this text instead of the help CLI11 would generate. The options are registered there
// without descriptions, so a new or changed option has to be described here by hand.
constexpr const char* kUsage =
    "usage: vorth-cpr [options] decode IN.cpr OUT.png\n"
    "       vorth-cpr [options] encode IN.png OUT.cpr\n"
    "       vorth-cpr [options] info IN.cpr\n"
    "       vorth-cpr --help | --version\n"
    "\n"
    "  decode   writes the picture of IN.cpr, decoded as the game loads it (two zero bytes behind the\n"
    "           file) into a zero-filled image, as a paletted PNG\n"
    "           (index = colour number; black, light cyan, light magenta, white)\n"
    "  encode   compresses a 320 x 200 PNG of at most four colours: a paletted file's indices are the\n"
    "           colour numbers 0..3, any other file must use exactly the four colours above\n"
    "  info     lists the operations of IN.cpr by kind with the positions they describe, and says where\n"
    "           a damaged stream goes wrong\n"
    "A file named - is standard input or output (not a terminal); -- ends the options, so that a file\n"
    "name after it may begin with -.\n"
    "\n"
    "options (before or after the command; a value as --option N or --option=N):\n"
    "  --raw            read (encode) or write (decode) the 16384-byte CGA image itself instead of a PNG\n"
    "  --max-block N    longest repeated block for encode (default 15; above 15 acts as 15, 0 or less\n"
    "                   gives literals only)\n"
    "  --stats          print what was done: the encoder's statistics, the sizes read and written\n"
    "  --quiet          print nothing but errors (info only checks the stream)\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "\n"
    "exit status: 0 success, 1 bad input (unreadable, damaged or unsuitable file), 2 bad usage\n";

// Filled by CLI11 through references while main parses, then only read. decode, encode and info
// index files without looking at its size, so main has to check the number of files before calling
// them.
struct Options {
    std::string command;
    std::vector<std::string> files;
    bool raw = false;
    bool quiet = false;
    bool stats = false;
    // Not bound to its option directly: the validator made by block_length stores the parsed
    // number here, and the 15 stays when --max-block is absent.
    int16_t max_block = 15;
};

// Prints and hands back the exit code, so that a caller can report and leave in a single return
// statement.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "vorth-cpr: %s (vorth-cpr --help tells how to use it)\n", message.c_str());
    return kExitBadUsage;
}

int input_error(const std::string& message) {
    std::fprintf(stderr, "vorth-cpr: %s\n", message.c_str());
    return kExitBadInput;
}

// Reads errno at the moment of the call, so it must come before any other library call that could
// change it. Callers set errno to 0 before the operation; a failure that sets no code then adds
// nothing to the message instead of an old, unrelated cause.
std::string reason() { return errno ? std::string(": ") + std::strerror(errno) : std::string(); }

// Reads a file of at most `most` bytes (`-`: standard input). A longer one (or an endless device) is read
// no further than one byte past the bound and refused with a message that ends with `why`.
std::optional<std::vector<uint8_t>> read_bounded_file(const std::string& path, size_t most, const std::string& why,
                                                      std::string& error) {
    errno = 0;
    std::FILE* in = path == "-" ? stdin : vorth::open_path(vorth::path_from_utf8(path), "rb");
    if (!in) {
        error = "cannot open " + path + reason();
        return std::nullopt;
    }
    // The extra byte tells a full-length file from an overlong one without asking for its size,
    // which a pipe does not have. With a bound of 16384 the buffer holds 16385: reading 16384
    // bytes is accepted, reading 16385 is refused.
    std::vector<uint8_t> bytes(most + 1);
    errno = 0;
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    const bool failed = std::ferror(in);
    // Taken before fclose, which may overwrite errno.
    const std::string failure = reason();
    if (in != stdin) std::fclose(in);
    const std::string name = path == "-" ? "standard input" : path;
    if (failed) {
        error = "cannot read " + name + failure;
        return std::nullopt;
    }
    if (got > most) {
        error = name + " is longer than " + std::to_string(most) + " bytes" + why;
        return std::nullopt;
    }
    // A short file is no error here, and an empty one gives an empty vector; callers that need an
    // exact size test it themselves.
    bytes.resize(got);
    return bytes;
}

// Writes the whole file (`-`: standard output, refused when that is a terminal).
bool write_whole_file(const std::string& path, const uint8_t* bytes, size_t size, std::string& error) {
    if (path == "-") {
        if (isatty(STDOUT_FILENO)) {
            error = "standard output is a terminal: redirect it to a file or a pipe to write there";
            return false;
        }
        errno = 0;
        // The flush makes a full disk or a closed pipe show up here, where it can still change the
        // exit status, and not when the process ends.
        if (std::fwrite(bytes, 1, size, stdout) != size || std::fflush(stdout) != 0) {
            error = "cannot write to standard output" + reason();
            return false;
        }
        return true;
    }
    errno = 0;
    std::FILE* out = vorth::open_path(vorth::path_from_utf8(path), "wb");
    if (!out) {
        error = "cannot write " + path + reason();
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, out) == size;
    // Saved for the message below, because the fclose that follows can replace errno with its own
    // result.
    const std::string failure = reason();
    // What is still buffered goes out at the close: a full disk shows there.
    if (std::fclose(out) != 0 || !written) {
        // If fwrite took all the bytes, the close is what failed and errno describes it; otherwise
        // the reason saved before the close is the right one. The condition calls fclose first, so
        // the file is closed after a short write too.
        error = "cannot write " + path + (written ? reason() : failure);
        return false;
    }
    return true;
}

// A PNG read from standard input goes through a temporary file of its own: the reader works on files.
class TemporaryFile {
public:
    // A failure leaves path_ empty, which the user of the object has to test. mkstemp writes the
    // chosen name over the six X's, so it needs the string's own writable buffer. The descriptor
    // is closed at once because the file is written and read later by name.
    TemporaryFile() {
        std::error_code ignored;
        std::string name = (std::filesystem::temp_directory_path(ignored) / "vorth-cpr-XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd >= 0) {
            close(fd);
            path_ = name;
        }
    }
    // Runs on every way out of read_picture, so the file goes away whether or not the PNG could be
    // read. A removal error is dropped, as a destructor has no caller to tell.
    ~TemporaryFile() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove(path_, ignored);
    }
    // A copy would hold the same path, and the first of the two to be destroyed would delete the
    // file under the other.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The longest PNG taken from standard input: far more than a 320 x 200 picture needs.
constexpr size_t kLongestPngBytes = size_t(16) << 20;

// A named file is left to the PNG writer. For standard output the PNG is built in memory first, so
// that write_whole_file can apply its terminal check and report write errors; an empty string is
// the encoder's sign of failure.
bool write_picture(const std::string& path, const std::vector<uint8_t>& image, std::string& error) {
    if (path != "-") return vorth::cpr::write_picture_png(vorth::path_from_utf8(path), image, error);
    const std::string bytes = vorth::cpr::encode_picture_png(image);
    if (bytes.empty()) {
        error = "out of memory making the PNG for standard output";
        return false;
    }
    return write_whole_file("-", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error);
}

bool read_picture(const std::string& path, std::vector<uint8_t>& image, std::string& error) {
    if (path != "-") return vorth::cpr::read_picture_png(vorth::path_from_utf8(path), image, error);
    const auto bytes = read_bounded_file(path, kLongestPngBytes, ": not a picture", error);
    if (!bytes) return false;
    TemporaryFile temporary;
    // The empty path is tested first, so nothing is written without a file. In that case error is
    // still empty and the next line supplies the message; a failed write has already set its own.
    if (temporary.path().empty() || !write_whole_file(temporary.path().string(), bytes->data(), bytes->size(), error)) {
        if (error.empty()) error = "cannot make a temporary file for standard input" + reason();
        return false;
    }
    if (vorth::cpr::read_picture_png(temporary.path(), image, error)) return true;
    // The message names the file read, not the temporary one.
    for (size_t at; (at = error.find(temporary.path().string())) != std::string::npos;)
        error.replace(at, temporary.path().string().size(), "standard input");
    return false;
}

// Where what was done is told: standard output, or standard error when the file goes there.
std::FILE* report_stream(const Options& options) {
    // Both names are searched, so a - for the input sends the report to standard error as well.
    return std::find(options.files.begin(), options.files.end(), "-") != options.files.end() ? stderr : stdout;
}

// Runs game code on a fresh emulated PC (its screen tables built), as the game runs it.
void run_on_machine(vorth::Machine& machine, const std::function<void()>& body) {
    // The buffers that body fills belong to the caller, who reads them once this returns. The
    // tables are built after the two resets and before body, so body starts with them in place.
    machine.run([&] {
        reset_graphics_state();
        reset_picture_state();
        build_screen_tables();
        body();
        return 0;
    });
}

// A compressed picture file as the game's load_file accepts it.
std::optional<std::vector<uint8_t>> read_stream(const std::string& path, std::string& error) {
    // The bound is the largest 16-bit number: a file of 65535 bytes is accepted and one of 65536
    // is refused.
    return read_bounded_file(path, 0xFFFF, ", which the game reports as a damaged file", error);
}

// The picture is written before the stream is judged. A damaged file therefore still leaves an
// output to look at, while the message and exit status 1 report the damage.
int decode(const Options& options) {
    const std::string& in = options.files[0];
    const std::string& out = options.files[1];
    std::string error;
    const auto stream = read_stream(in, error);
    if (!stream) return input_error(error);
    // uncompress is given no size for its output, so the buffer must have the codec's full size.
    // It is brought to the 16384 bytes of a CGA image only after decoding.
    std::vector<uint8_t> image(kPictureBufferBytes, 0);
    vorth::Machine machine(vorth::MachineConfig{});
    // Decoded as the game loads it: with the two zero bytes that load_file puts behind the file.
    std::vector<uint8_t> loaded = *stream;
    loaded.insert(loaded.end(), 2, 0);
    run_on_machine(machine, [&] { uncompress(loaded.data(), loaded.size(), image.data()); });
    image.resize(kCgaImageBytes);
    const bool written =
        options.raw ? write_whole_file(out, image.data(), image.size(), error) : write_picture(out, image, error);
    if (!written) return input_error(error);
    // Analyses the bytes of the file itself, without the two zeros added for decoding, so a stream
    // that depends on them is not taken for a complete one.
    const auto analysis = vorth::cpr::analyse_stream(*stream);
    if (analysis.damage)
        return input_error(in + " is damaged: " + analysis.damage.value() + "; " + out +
                           " shows what the game would decode");
    if (options.stats)
        std::fprintf(report_stream(options), "%s: %zu bytes -> %s\n", in.c_str(), stream->size(), out.c_str());
    return kExitOk;
}

std::string text_row(const vorth::Machine& machine, int row) {
    std::string text;
    // The low byte of a cell is the character; the mask drops the attribute above it.
    for (int column = 0; column < 80; ++column) text += char(machine.text_cell(row, column) & 0xFF);
    // Cuts the trailing blanks. In a blank row find_last_not_of gives npos, and npos + 1 wraps to
    // 0, so the result is an empty string, which encode skips.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

int encode(const Options& options) {
    const std::string& in = options.files[0];
    const std::string& out = options.files[1];
    std::string error;
    std::vector<uint8_t> image;
    if (options.raw) {
        auto bytes = read_bounded_file(in, kCgaImageBytes, "; a raw CGA image is 16384 bytes", error);
        if (!bytes) return input_error(error);
        // A longer file was already refused by the bounded read, so this catches the short ones.
        if (bytes->size() != kCgaImageBytes)
            return input_error(in + " is " + std::to_string(bytes->size()) + " bytes; a raw CGA image is 16384 bytes");
        image = std::move(*bytes);
    } else if (!read_picture(in, image, error)) {
        return input_error(error);
    }
    // Brings either kind of input to the size of the codec's picture buffer, with zeros in
    // whatever is added.
    image.resize(kPictureBufferBytes, 0);
    // compress gets no size for this buffer either and returns the number of bytes used; only that
    // many are written to the file.
    std::vector<uint8_t> stream(kCompressedBufferBytes);
    int16_t length = 0;
    // The statistics go where the game prints them: onto the emulated PC's text screen.
    vorth::Machine machine(vorth::MachineConfig{});
    run_on_machine(machine, [&] { length = compress(image.data(), stream.data(), options.max_block); });
    if (!write_whole_file(out, stream.data(), size_t(length), error)) return input_error(error);
    if (options.stats) {
        std::FILE* report = report_stream(options);
        // Reads the emulated text screen after the run has ended, so the statistics reach the user
        // only when --stats asks for them.
        for (int row = 0; row < 25; ++row) {
            const std::string text = text_row(machine, row);
            if (!text.empty()) std::fprintf(report, "%s\n", text.c_str());
        }
        std::fprintf(report, "%s -> %s: %d bytes\n", in.c_str(), out.c_str(), int(length));
    }
    return kExitOk;
}

std::string position_range(const vorth::cpr::StreamOperation& op) {
    if (op.positions <= 0) return "-";
    // The limit is applied in 64 bits, before the narrowing. An operation at 15990 with 20
    // positions would end at 16009 and is shown as 15990..15999.
    const auto first = int32_t(std::min<int64_t>(op.first_position, 15999));
    const auto last = int32_t(std::min<int64_t>(op.first_position + op.positions - 1, 15999));
    // Tests the unclamped start, since first can no longer show that the operation begins beyond
    // 15999.
    if (op.first_position >= 16000) return "past the end";
    return std::to_string(first) + ".." + std::to_string(last) + " (" + vorth::cpr::describe_position(first) + " .. " +
           vorth::cpr::describe_position(last) + ")";
}

// The listing comes before the verdict, so a damaged stream is still shown operation by operation.
// With --quiet the exit status and a possible error message are the whole result.
int info(const Options& options) {
    const std::string& in = options.files[0];
    std::string error;
    const auto stream = read_stream(in, error);
    if (!stream) return input_error(error);
    const auto analysis = vorth::cpr::analyse_stream(*stream);
    if (!options.quiet) {
        std::printf("%s: %zu bytes, %zu operations\n\n", in.c_str(), stream->size(), analysis.operations.size());
        std::printf("%8s  %-13s  %5s  %2s  %s\n", "offset", "kind", "n", "L", "positions");
        for (const auto& op : analysis.operations) {
            const bool has_count =
                op.kind != vorth::cpr::OperationKind::end && op.kind != vorth::cpr::OperationKind::illegal;
            const bool repeat =
                op.kind == vorth::cpr::OperationKind::repeat || op.kind == vorth::cpr::OperationKind::long_repeat;
            // The strings made for the columns are temporaries, but they live until the end of
            // this full statement, so their c_str() pointers hold for the call.
            std::printf("%8zu  %-13s  %5s  %2s  %s\n", op.offset, vorth::cpr::kind_name(op.kind),
                        has_count ? std::to_string(op.count).c_str() : "",
                        repeat ? std::to_string(op.block_length).c_str() : "", position_range(op).c_str());
        }
        // One slot per kind, indexed by the enum's value, so the kinds must be numbered from 0 to
        // kOperationKinds - 1. The member initialisers matter: without them this local array would
        // start with undefined values.
        struct Tally {
            int operations = 0;
            int64_t positions = 0;
            size_t bytes = 0;
        } tally[vorth::cpr::kOperationKinds];
        for (const auto& op : analysis.operations) {
            Tally& t = tally[int(op.kind)];
            ++t.operations;
            t.positions += op.positions;
            t.bytes += op.stream_bytes;
        }
        std::printf("\nby kind:\n");
        for (int k = 0; k < vorth::cpr::kOperationKinds; ++k) {
            if (!tally[k].operations) continue;
            std::printf("  %-13s  %6d operations  %6lld positions  %6zu bytes\n",
                        vorth::cpr::kind_name(vorth::cpr::OperationKind(k)), tally[k].operations,
                        static_cast<long long>(tally[k].positions), tally[k].bytes);
        }
        std::printf("\npositions described: %lld of 16000; decoding stops at offset %zu\n",
                    static_cast<long long>(analysis.positions), analysis.stop_offset);
        for (const auto& note : analysis.notes) std::printf("note: %s\n", note.c_str());
    }
    if (analysis.damage) return input_error(in + " is damaged: " + analysis.damage.value());
    if (!options.quiet) std::printf("the stream is well-formed\n");
    return kExitOk;
}

// Checks and stores in one step, because the option has no variable of its own. The lambda keeps a
// reference to out, which must outlive the parse; in main it is a member of options.
CLI::Validator block_length(int16_t& out) {
    return CLI::Validator(
        [&out](std::string& text) {
            // Parsed as an int so that the range test can see values too big for 16 bits: 40000
            // parses but is refused. The at != end test refuses "12x", where parsing stops at the
            // x. -3 passes, as negative numbers are allowed.
            int value = 0;
            const char* end = text.data() + text.size();
            const auto [at, failure] = std::from_chars(text.data(), end, value);
            if (text.empty() || failure != std::errc() || at != end || value < INT16_MIN || value > INT16_MAX)
                return "needs a whole number, not '" + text + "'";
            out = int16_t(value);
            // An empty string tells CLI11 that the value is accepted; other text becomes the error
            // message.
            return std::string();
        },
        "");
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app("", "vorth-cpr");
    app.set_help_flag("-h,--help");
    app.set_version_flag("--version", std::string("vorth-cpr ") + VORTH_VERSION);
    app.require_subcommand(1, 1);
    // Lets an option of the main program stand after the command, as in "decode --raw IN OUT".
    // Subcommands take this setting over when they are created, so it has to come before
    // add_subcommand.
    app.fallthrough();
    app.add_flag("--raw", options.raw);
    app.add_flag("--quiet", options.quiet);
    app.add_flag("--stats", options.stats);
    // The pointer is kept for its count(): the value alone cannot show whether --max-block 15 was
    // given or the default was left.
    CLI::Option* max_block = app.add_option("--max-block")->check(block_length(options.max_block));
    for (const char* command : {"decode", "encode", "info"}) {
        CLI::App* sub = app.add_subcommand(command);
        sub->set_help_flag("-h,--help");
        // The three subcommands share one vector, which works because exactly one of them may be
        // given. How many files it needs is checked after the parse.
        sub->add_option("files", options.files);
        // command is captured by value, since the loop variable changes before the callback runs
        // during the parse.
        sub->callback([&options, command] { options.command = command; });
    }
    vorth::prepare_console();
    // Taken from the back of the vector, as UTF-8 on every system.
    std::vector<std::string> arguments = vorth::utf8_arguments(argc, argv);
    std::reverse(arguments.begin(), arguments.end());
    // The caught types all derive from CLI::ParseError, so the specific handlers must stand before
    // the general one. Help and version requests arrive as exceptions too, but end with success.
    try {
        // parse uses up the vector it is given, which is why the search for an unknown command
        // below fetches the arguments afresh.
        app.parse(arguments);
    } catch (const CLI::CallForHelp&) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    } catch (const CLI::CallForVersion&) {
        std::printf("vorth-cpr %s\n", VORTH_VERSION);
        return kExitOk;
    } catch (const CLI::RequiredError&) {
        // No command: the first word that is not an option is an unknown one.
        for (const std::string& argument : vorth::utf8_arguments(argc, argv))
            if (argument.rfind('-', 0) != 0)
                return usage_error("unknown command " + argument + " (decode, encode or info)");
        // Reached with no arguments or with options alone. rfind with position 0 can match only at
        // the start of the word, so the loop above passes over words that begin with -.
        return usage_error("no command given (decode, encode or info)");
    } catch (const CLI::ArgumentMismatch& error) {
        // Keeps the part of CLI11's message before its first colon, the option's name, and puts
        // this tool's wording behind it.
        return usage_error(std::string(error.what()).substr(0, std::string(error.what()).find(':')) + " needs a value");
    } catch (const CLI::ExtrasError& error) {
        const std::string what = error.what();
        return usage_error("unknown option or argument" + what.substr(what.find(':')));
    } catch (const CLI::ParseError& error) { return usage_error(error.what()); }
    const size_t wanted = options.command == "info" ? 1 : 2;
    if (options.files.size() != wanted)
        return usage_error(options.command + " takes " + (wanted == 1 ? "one file" : "two files"));
    if (max_block->count() && options.command != "encode") return usage_error("--max-block is an option of encode");
    if (options.raw && options.command == "info") return usage_error("--raw is an option of decode and encode");
    // From here on the number of files fits the command, and the parser has admitted only the
    // three names, so whatever is neither decode nor encode is info.
    if (options.command == "decode") return decode(options);
    if (options.command == "encode") return encode(options);
    return info(options);
}
