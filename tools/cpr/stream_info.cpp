// stream_info.cpp: the operation-by-operation walk through a compressed picture stream.
#include "stream_info.h"

#include <cstdio>

namespace vorth::cpr {
namespace {

// The picture is 80 columns of 200 rows, stored column by column, which is why describe_position
// divides by 200.
constexpr int32_t kPositions = 16000;

std::string hex_byte(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The top three bits choose the kind and the low five are left to the caller: 0x85 masks to 0x80,
// a repeat, and its 5 is the block length. Any code from 0x00 to 0x1F is an end, while 0x20 to
// 0x3F and 0xE0 to 0xFF fall to the default.
OperationKind kind_of(uint8_t code) {
    switch (code & 0xE0) {
        case 0x00: return OperationKind::end;
        case 0x40: return OperationKind::literal;
        case 0x60: return OperationKind::long_literal;
        case 0x80: return OperationKind::repeat;
        case 0xA0: return OperationKind::long_repeat;
        case 0xC0: return OperationKind::short_literal;
        default: return OperationKind::illegal;
    }
}

}  // namespace

const char* kind_name(OperationKind kind) {
    switch (kind) {
        case OperationKind::end: return "end";
        case OperationKind::illegal: return "illegal";
        case OperationKind::literal: return "literal";
        case OperationKind::long_literal: return "long literal";
        case OperationKind::short_literal: return "short literal";
        case OperationKind::repeat: return "repeat";
        case OperationKind::long_repeat: return "long repeat";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return "?";
}

// Positions run down a column before moving to the next: 617 gives 617 / 200 = column 3 and 617 %
// 200 = row 17.
std::string describe_position(int32_t position) {
    return "column " + std::to_string(position / 200) + ", row " + std::to_string(position % 200);
}

// Keeps two totals: result.positions is the true sum, and result.count imitates the decoder's
// signed word and alone decides when a full picture stops the loop. An empty stream runs no
// operation and is reported as damage with 0 positions.
StreamAnalysis analyse_stream(std::span<const uint8_t> stream) {
    StreamAnalysis result;
    size_t at = 0;
    bool ended = false;
    bool wrapped = false;
    while (at < stream.size()) {
        StreamOperation op;
        op.offset = at;
        op.code = stream[at++];
        op.kind = kind_of(op.code);
        // Taken from the true sum, so after a wrap it can lie beyond 15999.
        op.first_position = result.positions;
        const std::string where = "offset " + std::to_string(op.offset);
        if (op.kind == OperationKind::end) {
            op.stream_bytes = 1;
            result.operations.push_back(op);
            if (op.code != 0x00) result.notes.push_back("end operation " + hex_byte(op.code) + " at " + where);
            ended = true;
            break;
        }
        if (op.kind == OperationKind::illegal) {
            op.stream_bytes = 1;
            result.operations.push_back(op);
            // The counted value is added only when it differs from the true sum, for example 45000
            // positions counted as -20536.
            result.damage = "illegal operation byte " + hex_byte(op.code) + " at " + where + " after " +
                            std::to_string(result.positions) + " positions" +
                            (result.count != result.positions ? " (counted as " + std::to_string(result.count) + ")"
                                                              : std::string()) +
                            ": the game stops decoding there with its error message";
            ended = true;
            break;
        }
        const bool two_byte_count = op.kind == OperationKind::long_literal || op.kind == OperationKind::long_repeat;
        if (op.kind == OperationKind::short_literal) {
            // A short literal carries its count in the operation byte, so 0xC5 is followed
            // directly by 5 data bytes.
            op.count = op.code & 0x1F;
        } else {
            const size_t count_bytes = two_byte_count ? 2 : 1;
            // The offset never exceeds the stream size here, so the unsigned subtraction cannot
            // underflow.
            if (stream.size() - at < count_bytes) {
                op.stream_bytes = stream.size() - op.offset;
                result.operations.push_back(op);
                result.damage =
                    std::string("the stream ends inside the count of the ") + kind_name(op.kind) + " at " + where;
                at = stream.size();
                ended = true;
                break;
            }
            // Two-byte counts are stored low byte first: 0x34 0x12 is 0x1234, or 4660.
            op.count = two_byte_count ? stream[at] | stream[at + 1] << 8 : stream[at];
            at += count_bytes;
        }
        const bool literal = op.kind == OperationKind::literal || op.kind == OperationKind::long_literal ||
                             op.kind == OperationKind::short_literal;
        // A repeat stores its block once, whatever the count: 0x83 0x0A and 3 pattern bytes take 5
        // stream bytes and describe 10 x 3 = 30 positions.
        const size_t data_bytes = literal ? size_t(op.count) : size_t(op.code & 0x0F);
        if (!literal) op.block_length = op.code & 0x0F;
        // Short literals are left out because their low five bits are the count.
        if ((op.kind == OperationKind::literal || op.kind == OperationKind::long_literal) && (op.code & 0x1F))
            result.notes.push_back("ignored low bits set in " + hex_byte(op.code) + " at " + where);
        if (!literal && (op.code & 0x10))
            result.notes.push_back("ignored bit 4 set in " + hex_byte(op.code) + " at " + where);
        if (stream.size() - at < data_bytes) {
            const size_t present = stream.size() - at;
            // A cut literal still describes the data bytes that are present; a repeat with an
            // incomplete pattern is counted as describing none.
            op.positions = literal ? int32_t(present) : 0;
            op.stream_bytes = stream.size() - op.offset;
            result.operations.push_back(op);
            result.positions += op.positions;
            result.count = int16_t(result.count + op.positions);
            result.damage = std::string("the stream ends inside the ") + kind_name(op.kind) + " at " + where +
                            ": it needs " + std::to_string(data_bytes) + (literal ? " data" : " pattern") +
                            " bytes and " + std::to_string(present) + " remain" +
                            " (decoded with the two zero bytes that loading puts behind the file)";
            at = stream.size();
            ended = true;
            break;
        }
        at += data_bytes;
        // The largest product, 65535 x 15 = 983025, fits in 32 bits.
        op.positions = literal ? op.count : op.count * op.block_length;
        op.stream_bytes = at - op.offset;
        if (!literal && op.count == 0) result.notes.push_back("repeat with count 0 at " + where);
        if (!literal && op.block_length == 0 && op.count > 0)
            result.notes.push_back("repeat of an empty block at " + where);
        result.operations.push_back(op);
        // Remembered before the addition so that only the operation that first crosses the end
        // gets the note.
        const bool was_past_end = result.positions > kPositions;
        result.positions += op.positions;
        // The sum is formed in 32 bits so that the overflow can be seen before narrowing: 15000 +
        // 30000 = 45000 is stored as 45000 - 65536 = -20536.
        const int32_t counted = result.count + uint16_t(op.positions);  // the word adds n x L modulo 65536
        result.count = int16_t(counted);
        if (counted > INT16_MAX) {
            wrapped = true;
            result.notes.push_back("the operation at " + where +
                                   " takes the count of positions past 32767: it wraps to " +
                                   std::to_string(result.count) + " and decoding goes on");
        }
        // Ending exactly on 16000 is not past the end; going from 15990 by 30 drops 20 positions.
        if (result.positions > kPositions && !was_past_end)
            result.notes.push_back("the operation at " + where + " reaches " +
                                   std::to_string(result.positions - kPositions) +
                                   " positions past the picture's end; they are dropped");
        // Tested after a whole operation and before the next byte is read, so a following end byte
        // is still unread and ended stays false.
        if (result.count >= kPositions) break;
    }
    result.stop_offset = at;
    // Must come before the plain shortage test: after a wrap the true sum is above 16000, so that
    // test would not notice that the decoder's count fell short. When ended is set an operation
    // has been pushed, so back() is valid.
    if (!result.damage && wrapped && result.count < kPositions) {
        result.damage = std::string("the count of positions wrapped past 32767 and ") +
                        (ended ? "the end operation at offset " + std::to_string(result.operations.back().offset)
                               : "the stream's end at offset " + std::to_string(stream.size())) +
                        " stops the decoder with the count at " + std::to_string(result.count);
    }
    if (!result.damage && result.positions < kPositions) {
        result.damage = (ended ? "the end operation at offset " + std::to_string(result.operations.back().offset)
                               : "the stream's end at offset " + std::to_string(stream.size())) +
                        " comes after only " + std::to_string(result.positions) +
                        " of 16000 positions: the rest of the picture keeps what the image held";
    }
    // Only 0x00 is accepted as the closing byte and moves stop_offset on; any other byte there
    // counts among the unread ones below. With 500 bytes and a stop at 497, an end byte leaves 2
    // unread, otherwise 3.
    if (!result.damage) {
        // The picture is complete: the decoder stopped before the end byte that should follow.
        if (at < stream.size() && stream[at] == 0x00)
            ++result.stop_offset;
        else
            result.notes.push_back("no end byte after the last operation (the decoder does not need it)");
        if (result.stop_offset < stream.size())
            result.notes.push_back(std::to_string(stream.size() - result.stop_offset) +
                                   " bytes after the end of the stream are never read");
    }
    return result;
}

}  // namespace vorth::cpr
