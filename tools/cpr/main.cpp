// main.cpp: vorth-cpr, the picture tool: decodes, encodes and describes compressed picture files with the
// game's own codec, run on an emulated PC.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cga_image.h"
#include "graphics/graphics.h"
#include "picture/picture.h"
#include "platform/machine.h"
#include "stream_info.h"

namespace {

using vorth::cpr::kCgaImageBytes;

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitBadUsage = 2;

constexpr const char* kUsage =
    "usage: vorth-cpr [options] decode IN.cpr OUT.png\n"
    "       vorth-cpr [options] encode IN.png OUT.cpr\n"
    "       vorth-cpr info IN.cpr\n"
    "\n"
    "  decode   writes the picture of IN.cpr, decoded into a zero-filled image, as a paletted PNG\n"
    "           (index = colour number; black, light cyan, light magenta, white)\n"
    "  encode   compresses a 320 x 200 PNG of at most four colours: a paletted file's indices are the\n"
    "           colour numbers 0..3, any other file must use exactly the four colours above\n"
    "  info     lists the operations of IN.cpr by kind with the positions they describe, and says where\n"
    "           a damaged stream goes wrong\n"
    "\n"
    "options:\n"
    "  --raw            read (encode) or write (decode) the 16384-byte CGA image itself instead of a PNG\n"
    "  --max-block N    longest repeated block for encode (default 15; above 15 acts as 15, 0 or less\n"
    "                   gives literals only)\n"
    "  --quiet          print nothing but errors\n"
    "  --help           this text\n"
    "\n"
    "exit status: 0 success, 1 bad input (unreadable, damaged or unsuitable file), 2 bad usage\n";

struct Options {
    std::string command;
    std::vector<std::string> files;
    bool raw = false;
    bool quiet = false;
    int16_t max_block = 15;
};

int usage_error(const std::string& message) {
    std::fprintf(stderr, "vorth-cpr: %s (vorth-cpr --help tells how to use it)\n", message.c_str());
    return kExitBadUsage;
}

int input_error(const std::string& message) {
    std::fprintf(stderr, "vorth-cpr: %s\n", message.c_str());
    return kExitBadInput;
}

// Reads a file of at most `most` bytes. A longer one (or an endless device) is read no further than one
// byte past the bound and refused with a message that ends with `why`.
std::optional<std::vector<uint8_t>> read_bounded_file(const std::string& path, size_t most, const std::string& why,
                                                      std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(most + 1);
    size_t got = 0;
    try {
        // A read error (a directory opens but cannot be read) throws out of the stream buffer.
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        got = size_t(in.gcount());
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
    }
    if (in.bad()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    if (got > most) {
        error = path + " is longer than " + std::to_string(most) + " bytes" + why;
        return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
}

bool write_whole_file(const std::string& path, const uint8_t* bytes, size_t size, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Runs game code on a fresh emulated PC (its screen tables built), as the game runs it.
void run_on_machine(vorth::Machine& machine, const std::function<void()>& body) {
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
    return read_bounded_file(path, 0xFFFF, ", which the game reports as a damaged file", error);
}

int decode(const Options& options) {
    const std::string& in = options.files[0];
    const std::string& out = options.files[1];
    std::string error;
    const auto stream = read_stream(in, error);
    if (!stream) return input_error(error);
    std::vector<uint8_t> image(kPictureBufferBytes, 0);
    vorth::Machine machine(vorth::MachineConfig{});
    run_on_machine(machine, [&] { uncompress(stream->data(), stream->size(), image.data()); });
    image.resize(kCgaImageBytes);
    const bool written = options.raw ? write_whole_file(out, image.data(), image.size(), error)
                                     : vorth::cpr::write_picture_png(out, image, error);
    if (!written) return input_error(error);
    const auto analysis = vorth::cpr::analyse_stream(*stream);
    if (analysis.damage) return input_error(in + " is damaged: " + analysis.damage.value() + "; " + out +
                                            " shows what the game would decode");
    if (!options.quiet) std::printf("%s: %zu bytes -> %s\n", in.c_str(), stream->size(), out.c_str());
    return kExitOk;
}

std::string text_row(const vorth::Machine& machine, int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) text += char(machine.text_cell(row, column) & 0xFF);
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
        if (bytes->size() != kCgaImageBytes)
            return input_error(in + " is " + std::to_string(bytes->size()) +
                               " bytes; a raw CGA image is 16384 bytes");
        image = std::move(*bytes);
    } else if (!vorth::cpr::read_picture_png(in, image, error)) {
        return input_error(error);
    }
    image.resize(kPictureBufferBytes, 0);
    std::vector<uint8_t> stream(kCompressedBufferBytes);
    int16_t length = 0;
    // The statistics go where the game prints them: onto the emulated PC's text screen.
    vorth::Machine machine(vorth::MachineConfig{});
    run_on_machine(machine, [&] { length = compress(image.data(), stream.data(), options.max_block); });
    if (!write_whole_file(out, stream.data(), size_t(length), error)) return input_error(error);
    if (!options.quiet) {
        for (int row = 0; row < 25; ++row) {
            const std::string text = text_row(machine, row);
            if (!text.empty()) std::printf("%s\n", text.c_str());
        }
        std::printf("%s -> %s: %d bytes\n", in.c_str(), out.c_str(), int(length));
    }
    return kExitOk;
}

std::string position_range(const vorth::cpr::StreamOperation& op) {
    if (op.positions <= 0) return "-";
    const int32_t first = std::min(op.first_position, 15999);
    const int32_t last = std::min(op.first_position + op.positions - 1, 15999);
    if (op.first_position >= 16000) return "past the end";
    return std::to_string(first) + ".." + std::to_string(last) + " (" + vorth::cpr::describe_position(first) +
           " .. " + vorth::cpr::describe_position(last) + ")";
}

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
            const bool has_count = op.kind != vorth::cpr::OperationKind::end &&
                                   op.kind != vorth::cpr::OperationKind::illegal;
            const bool repeat = op.kind == vorth::cpr::OperationKind::repeat ||
                                op.kind == vorth::cpr::OperationKind::long_repeat;
            std::printf("%8zu  %-13s  %5s  %2s  %s\n", op.offset, vorth::cpr::kind_name(op.kind),
                        has_count ? std::to_string(op.count).c_str() : "",
                        repeat ? std::to_string(op.block_length).c_str() : "", position_range(op).c_str());
        }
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
        std::printf("\npositions described: %d of 16000; decoding stops at offset %zu\n", int(analysis.positions),
                    analysis.stop_offset);
        for (const auto& note : analysis.notes) std::printf("note: %s\n", note.c_str());
    }
    if (analysis.damage) return input_error(in + " is damaged: " + analysis.damage.value());
    if (!options.quiet) std::printf("the stream is well-formed\n");
    return kExitOk;
}

std::optional<int16_t> parse_block_length(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno || value < INT16_MIN || value > INT16_MAX) return std::nullopt;
    return int16_t(value);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (argument == "--raw") {
            options.raw = true;
        } else if (argument == "--quiet") {
            options.quiet = true;
        } else if (argument == "--max-block") {
            if (i + 1 >= argc) return usage_error("--max-block needs a number");
            const auto value = parse_block_length(argv[++i]);
            if (!value) return usage_error(std::string("--max-block: not a number: ") + argv[i]);
            options.max_block = *value;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usage_error("unknown option " + argument);
        } else if (options.command.empty()) {
            options.command = argument;
        } else {
            options.files.push_back(argument);
        }
    }
    if (options.command.empty()) return usage_error("no command given");
    const size_t wanted = options.command == "info" ? 1 : 2;
    if (options.command != "decode" && options.command != "encode" && options.command != "info")
        return usage_error("unknown command " + options.command);
    if (options.files.size() != wanted)
        return usage_error(options.command + " takes " + (wanted == 1 ? "one file" : "two files"));
    if (options.command == "decode") return decode(options);
    if (options.command == "encode") return encode(options);
    return info(options);
}
