// picture.h: compressed picture files (codec), the file helpers and the file-error report.
//
// A compressed picture (".cpr") is a stream of operations describing the 16000 row bytes of an image in
// column order: all 200 rows of byte column 0 from the top down, then byte column 1, and so on. Position
// p is byte column p / 200, row p % 200, at image offset RowOffsetTable[p % 200] + p / 200.
#pragma once

#include <cstddef>
#include <cstdint>

// Positions a stream describes (200 rows x 80 byte columns).
constexpr int kPicturePositions = 16000;
// The longest block a repeat operation can hold.
constexpr int kMaxBlockLength = 15;
// Room enough for any stream compress writes: 16000 data bytes plus the operation bytes. The worst case
// (literals of 32 bytes alternating with 6-byte repeats) adds about one byte per 38 positions.
constexpr int kCompressedBufferBytes = 16640;
// Stream length for uncompress when nothing but the stream's own end operation bounds it.
constexpr size_t kUnboundedStream = SIZE_MAX;

// ---- Codec ------------------------------------------------------------------------------------------------

// Row y -> first byte of row y in the image being decoded or encoded; rebuilt by every uncompress and
// compress call (build_screen_tables must have run).
extern uint8_t* codec_rows[200];

// Decodes a stream into an image (a PictureBuffer, or screen memory, where the picture builds up column by
// column). Called by the run modes on each block from load_file. Decoding stops at an end operation, at an
// illegal one (after printing "UNCOMPRESS: Illegal data format count = %i\n"), once the count of positions
// reaches 16000, or where the stream runs out: a block from load_file ends after its two zero bytes, which
// an operation cut short by the file's end reads as its own. Returns the count of positions the operations
// described, a signed word that wraps past 32767 (and then decoding goes on); nothing is ever written past
// the picture's 16000 positions.
int16_t uncompress(const uint8_t* stream, uint8_t* image);
// The same with the stream's length given: no byte at or past stream + stream_bytes is read. An operation
// cut short writes the literal bytes that are there, or nothing when its count or pattern is incomplete.
int16_t uncompress(const uint8_t* stream, size_t stream_bytes, uint8_t* image);

// Encodes the 16000 row bytes of an image into out (kCompressedBufferBytes suffice) with blocks of up to
// max_block bytes (lowered to 15; 0 or less gives literals only). Prints the running statistics on the
// console at fixed cursor places (PS rows 1.., NC on row 0, Total on row 18); a line is printed again only
// when its value changed, at most once for each byte column the encoder enters and after its last step,
// so the screen ends as if every line were printed after every step. Returns the stream length, end byte
// included. No run mode calls it; the picture tool and the data generator do.
int16_t compress(const uint8_t* image, uint8_t* out, int16_t max_block);

// How many equal blocks of length bytes follow each other from (row, column) of the image in codec_rows,
// the block itself included; 0 when the next block differs, -1 when two blocks do not fit before position
// 15999, -2 when length is above 15.
int16_t count_repeats(int16_t row, int16_t column, int16_t length);

// ---- Files --------------------------------------------------------------------------------------------------

// Loads a whole file into a new zero-filled far block of length + 2 bytes (the file, then two zero bytes)
// and stores its address in *out; the caller releases it with pc_farfree. A file that cannot be opened, or
// one longer than 65535 bytes (a damaged picture), ends the process through report_file_error(name).
void load_file(const char* name, uint8_t** out);
// The length of a block that load_file returned, its two zero bytes included (the most recent 16 are
// remembered), or -1 for any other address. uncompress uses it so that a damaged file is never read past
// the end of its block.
int32_t loaded_block_length(const uint8_t* block);
// Writes n bytes from source to the file name (created or emptied).
void write_file(const char* name, const uint8_t* source, uint16_t n);

// Raw screen files: a 7-byte header (00 B8 00 00 00 00 40) and image bytes 0..16376.
constexpr int kScreenFileHeaderBytes = 7;
constexpr int kScreenFileImageBytes = 16377;
// Reads a raw screen file into image bytes 0..16376; the image's later bytes keep their value.
void read_screen_file(const char* name, uint8_t* image);
// Reads a raw screen file into a PictureBuffer through a temporary block: bytes 16377..16391 become 0.
void farload(const char* name, uint8_t* image);
// Writes image bytes 0..16376 as a raw screen file (16384 bytes).
void write_screen_file(const char* name, const uint8_t* image);

// The two dissolve-order files: rnd.dat (shown as RND.DAT, the title sequence's) and rnd2.dat (RND2.DAT,
// the main menu's).
enum DissolveFile : uint8_t { kDissolveRnd = 0, kDissolveRnd2 = 1 };
// Reads up to 8000 little-endian words of the chosen file into order[0..7999]; a shorter file leaves the
// later entries as they were. A missing file, or one holding an entry outside 0..7999 (which would address
// bytes outside the screen banks), ends the process through report_file_error with the shown name.
void load_dissolve_order(int16_t* order, DissolveFile which);

// ---- The file-error report and the keyboard helpers ----------------------------------------------------

// Ends the process when a needed file cannot be opened or is damaged: removes the tick handler, silences
// the speaker, switches to text mode, prints the three lines naming the file, waits for a key, exits 0.
[[noreturn]] void report_file_error(const char* name);
// Text mode, then the end of the process with exit code 0.
[[noreturn]] void quit_to_text_mode();
// Never waits: the index in keys (lower-case letters) of the key waiting, or -1 when none waits or it is
// not in keys. Capital letters count as lower case; an extended key is matched by its scan code.
int16_t poll_key_choice(const char* keys);
// Empties the keyboard's type-ahead buffer.
void flush_keyboard();
// Blocks until a key whose character (lower-case letters turned to capitals) is in keys; returns it.
uint8_t wait_for_key_in(const char* keys);

// Puts every table and word of the picture subsystem back to its start value.
void reset_picture_state();
