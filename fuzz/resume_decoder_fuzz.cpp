// resume_decoder_fuzz.cpp: the resume file's decoder on arbitrary bytes, as they are and with a checksum
// made to match (so that what follows the checksum's check is reached). A file it accepts keeps every
// bound (names bare, keys in order, the moment after them, the run no longer than a day) and encodes
// back to the same bytes; a refused one gives a reason.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "services/resume_file.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses: the bytes as they are, or the body with its checksum put right.
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        // The file's checksum: FNV-1a over everything before it.
        const uint64_t sum = vorth::fnv1a(bytes);
        for (int i = 0; i < 8; ++i) bytes.push_back(char(sum >> (8 * i)));
    }
    vorth::ResumePoint point;
    std::string error;
    if (!vorth::decode_resume(bytes, point, error)) {
        check(!error.empty());
        return 0;
    }
    uint64_t previous = point.start.machine.clock_units;
    for (const vorth::RecordedKey& key : point.keys) {
        check(key.units >= previous);
        previous = key.units;
    }
    check(point.moment >= previous);
    check(point.moment - point.start.machine.clock_units <= vorth::kMostResumeRunUnits);
    check(point.start.machine.keys.size() <= vorth::kKeyBufferSize);
    for (const vorth::FileBefore& file : point.start.files_before) {
        check(!file.name.empty() && file.name.find('/') == std::string::npos && file.name != "..");
        check(!file.bytes || file.bytes->size() <= vorth::kMostKeptFileBytes);
        check(!(file.bytes && file.too_large));
    }
    // What it accepted encodes to a file that decodes to the same run (a flag byte may read as any
    // non-zero value, so the bytes themselves may differ).
    vorth::ResumePoint again;
    check(vorth::decode_resume(vorth::encode_resume(point), again, error) && again == point);
    return 0;
}
