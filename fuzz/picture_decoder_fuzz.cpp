// picture_decoder_fuzz.cpp: uncompress on arbitrary streams. The decoder must read only the stream, write
// only the 200 rows of the image, agree with the picture tool's walk through the stream on the positions
// described, and whatever it decodes must come back unchanged through compress and uncompress.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "platform/machine.h"
#include "stream_info.h"

namespace {

constexpr uint8_t kMarker = 0xA5;

bool in_rows(size_t offset) { return offset < 8000 || (offset >= 8192 && offset < 16192); }

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vorth::Machine machine{vorth::MachineConfig{}};
    // The stream in a block of exactly its size, so that the sanitizer sees any read past it.
    std::vector<uint8_t> stream(data, data + size);
    std::vector<uint8_t> image(kPictureBufferBytes, kMarker);
    machine.run([&] {
        reset_picture_state();
        build_screen_tables();
        const int16_t count = uncompress(stream.data(), stream.size(), image.data());
        for (size_t i = 0; i < image.size(); ++i)
            if (!in_rows(i)) check(image[i] == kMarker);

        const auto analysis = vorth::cpr::analyse_stream(stream);
        check(count == analysis.count);

        std::vector<uint8_t> compressed(kCompressedBufferBytes);
        const int16_t length = compress(image.data(), compressed.data(), 15);
        check(length > 0 && length <= kCompressedBufferBytes);
        compressed.resize(size_t(length));
        std::vector<uint8_t> again(kPictureBufferBytes, uint8_t(~kMarker));
        check(uncompress(compressed.data(), compressed.size(), again.data()) == 16000);
        for (size_t i = 0; i < image.size(); ++i)
            check(in_rows(i) ? again[i] == image[i] : again[i] == uint8_t(~kMarker));
        return 0;
    });
    return 0;
}
