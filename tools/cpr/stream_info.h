// stream_info.h: a walk through a compressed picture stream, operation by operation, for `vorth-cpr info`
// and for the diagnostics of `vorth-cpr decode`. It follows the game's decoder exactly: where it stops and
// what each operation describes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorth::cpr {

enum class OperationKind { end, illegal, literal, long_literal, short_literal, repeat, long_repeat };
constexpr int kOperationKinds = 7;

const char* kind_name(OperationKind kind);

struct StreamOperation {
    size_t offset = 0;  // of the operation byte
    uint8_t code = 0;   // the operation byte
    OperationKind kind = OperationKind::end;
    int32_t count = 0;           // n: data bytes of a literal, copies of a repeat
    int32_t block_length = 0;    // L of a repeat
    int64_t first_position = 0;  // the first position it describes
    int32_t positions = 0;       // how many positions it describes (n, or n x L)
    size_t stream_bytes = 0;     // its length in the stream
};

struct StreamAnalysis {
    std::vector<StreamOperation> operations;  // every operation the decoder reads, the last one included
    int64_t positions = 0;                    // positions described by the operations read
    // The decoder's count of them, a signed word: past 32767 it wraps below zero, and the decoder goes on
    // reading operations (writing nothing past the picture) until the count reaches 16000 again.
    int16_t count = 0;
    size_t stop_offset = 0;  // the stream offset at which the decoder stops reading
    // How the stream goes wrong, when it does: an illegal operation, an operation cut short by the end of
    // the stream, or a picture left incomplete. The game still shows what was decoded up to there.
    std::optional<std::string> damage;
    // Things a decoder passes over that the encoder never writes (none of them change the picture).
    std::vector<std::string> notes;
};

StreamAnalysis analyse_stream(std::span<const uint8_t> stream);

// "column 3, row 17" for a position 0..15999.
std::string describe_position(int32_t position);

}  // namespace vorth::cpr
