// files.cpp: whole-file loading and saving, raw screen files and the dissolve-order files.
#include <cstring>

#include "graphics/graphics.h"
#include "picture/picture.h"

namespace {

// The lengths of the blocks load_file handed out most recently, so that uncompress knows where a loaded
// stream ends. The training mission holds six at once; sixteen leave room.
struct LoadedBlock {
    const uint8_t* block;
    int32_t length;
};
constexpr int kRememberedBlocks = 16;
LoadedBlock loaded_blocks[kRememberedBlocks];
int16_t next_loaded_slot;

void remember_loaded_block(const uint8_t* block, int32_t length) {
    for (LoadedBlock& entry : loaded_blocks) {
        if (entry.block == block) {
            entry.length = length;
            return;
        }
    }
    loaded_blocks[next_loaded_slot] = {block, length};
    next_loaded_slot = int16_t((next_loaded_slot + 1) % kRememberedBlocks);
}

[[noreturn]] void report_out_of_memory(const char* message) {
    set_video_mode(3);
    pc_print(message);
    pc_exit(0);
}

struct DissolveFileNames {
    const char* opened;
    const char* shown;
};
constexpr DissolveFileNames kDissolveFiles[2] = {{"rnd.dat", "RND.DAT"}, {"rnd2.dat", "RND2.DAT"}};

constexpr int kDissolveEntries = 8000;

}  // namespace

void load_file(const char* name, uint8_t** out) {
    PcFile* file = pc_fopen(name, "rb");
    if (!file) report_file_error(name);
    // A picture file never reaches 64 KB; a longer one is damaged, and its length would wrap.
    const long file_length = pc_filelength(file);
    if (file_length < 0 || file_length > 0xFFFF) {
        pc_fclose(file);
        report_file_error(name);
    }
    const uint16_t length = uint16_t(file_length);
    auto* temporary = static_cast<uint8_t*>(pc_farcalloc(size_t(length) + 2));
    auto* result = static_cast<uint8_t*>(pc_farcalloc(size_t(length) + 2));
    if (!temporary || !result) report_out_of_memory("ERROR: Not Enough Memory Left (Load File)\n");
    *out = result;
    pc_fread(temporary, 1, length, file);
    pc_fclose(file);
    std::memcpy(result, temporary, length);
    pc_farfree(temporary);
    // The whole block is the stream: a read that came up short leaves zeros, as the two bytes behind it.
    remember_loaded_block(result, int32_t(length) + 2);
}

int32_t loaded_block_length(const uint8_t* block) {
    if (!block) return -1;
    for (const LoadedBlock& entry : loaded_blocks)
        if (entry.block == block) return entry.length;
    return -1;
}

void write_file(const char* name, const uint8_t* source, uint16_t n) {
    // The copy through a temporary block is kept; without memory for it the source is written directly.
    auto* temporary = static_cast<uint8_t*>(pc_farcalloc(n));
    if (temporary) std::memcpy(temporary, source, n);
    PcFile* file = pc_fopen(name, "wb");
    if (!file) report_file_error(name);
    pc_fwrite(temporary ? temporary : source, 1, n, file);
    pc_fclose(file);
    pc_farfree(temporary);
}

namespace {

// Reads a raw screen file's image bytes 0..16376 into destination, past the header, which is not looked at.
void read_screen_file_bytes(const char* name, uint8_t* destination) {
    PcFile* file = pc_fopen(name, "rb");
    if (!file) report_file_error(name);
    uint8_t header[kScreenFileHeaderBytes];
    pc_fread(header, 1, sizeof header, file);
    pc_fread(destination, 1, kScreenFileImageBytes, file);
    pc_fclose(file);
}

}  // namespace

void read_screen_file(const char* name, uint8_t* image) { read_screen_file_bytes(name, image); }

void farload(const char* name, uint8_t* image) {
    auto* temporary = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
    if (!temporary) report_out_of_memory("ERROR: Not Enough Near Memory Left (Farload)\n");
    read_screen_file_bytes(name, temporary);
    std::memcpy(image, temporary, kPictureBufferBytes);
    pc_farfree(temporary);
}

void write_screen_file(const char* name, const uint8_t* image) {
    PcFile* file = pc_fopen(name, "wb");
    if (!file) report_file_error(name);
    // The bytes 00 B8 00 00 00 00 40: type 0, then B8 00 where the segment word B800h would be (read as a
    // little-endian word it is 00B8h), offset 0 and length 4000h. Readers skip the header unread.
    const uint8_t header[kScreenFileHeaderBytes] = {0x00, 0xB8, 0x00, 0x00, 0x00, 0x00, 0x40};
    pc_fwrite(header, 1, sizeof header, file);
    pc_fwrite(image, 1, kScreenFileImageBytes, file);
    pc_fclose(file);
}

void load_dissolve_order(int16_t* order, DissolveFile which) {
    const DissolveFileNames& names = kDissolveFiles[which == kDissolveRnd2 ? 1 : 0];
    PcFile* file = pc_fopen(names.opened, "rb");
    if (!file) report_file_error(names.shown);
    uint8_t bytes[kDissolveEntries * 2];
    const size_t read = pc_fread(bytes, 1, sizeof bytes, file);
    pc_fclose(file);
    // Only whole words count. Every entry must be a byte offset within a screen bank: the dissolve copies
    // the bytes at entry and entry + 8192, so a file holding anything else is damaged.
    const int entries = int(read / 2);
    for (int i = 0; i < entries; ++i) {
        const int16_t entry = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        if (entry < 0 || entry >= kDissolveEntries) report_file_error(names.shown);
    }
    for (int i = 0; i < entries; ++i) order[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

void reset_picture_state() {
    std::memset(codec_rows, 0, sizeof codec_rows);
    for (LoadedBlock& entry : loaded_blocks) entry = {nullptr, 0};
    next_loaded_slot = 0;
}
