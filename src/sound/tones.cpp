// tones.cpp: the speaker primitives on timer channel 2 and port 0x61, and the note table.
#include "platform/pc.h"
#include "sound/sound.h"

namespace {

constexpr uint16_t kPitControlPort = 0x43;
constexpr uint16_t kPitChannel2Port = 0x42;
constexpr uint16_t kSpeakerPort = 0x61;
// Channel 2, low byte then high byte, mode 3 (square wave), binary count.
constexpr uint8_t kChannel2SquareWave = 0xB6;
// Port 0x61 bit 0 gates channel 2, bit 1 passes its output to the speaker.
constexpr uint8_t kSpeakerGateBits = 0x03;

constexpr uint32_t kNoteDelayIterations = 501;  // the inner loop counts 0 up to and including 500
constexpr uint32_t kSweepWaitIterations = 51;   // the inner loop counts 0 up to and including 50

}  // namespace

const float NoteTable[96] = {
    16.35f,   17.32f,   18.35f,   19.45f,   20.60f,   21.83f,   23.12f,   24.50f,   25.96f,   27.50f,   29.14f,
    30.87f,   32.70f,   34.65f,   36.71f,   38.89f,   41.20f,   43.65f,   46.25f,   49.00f,   51.91f,   55.00f,
    58.27f,   61.74f,   65.41f,   69.30f,   73.42f,   77.78f,   82.41f,   87.31f,   92.50f,   98.00f,   103.83f,
    110.00f,  116.54f,  123.47f,  130.81f,  138.59f,  146.83f,  155.56f,  164.81f,  174.61f,  185.00f,  196.00f,
    207.65f,  220.00f,  233.08f,  246.94f,  261.63f,  277.18f,  293.66f,  311.13f,  329.63f,  349.23f,  369.99f,
    392.00f,  415.30f,  440.00f,  466.16f,  493.88f,  523.25f,  554.37f,  587.33f,  622.25f,  659.26f,  698.46f,
    739.99f,  783.99f,  830.61f,  880.00f,  932.33f,  987.77f,  1046.50f, 1108.73f, 1174.66f, 1244.51f, 1318.51f,
    1396.91f, 1479.98f, 1567.98f, 1661.22f, 1760.00f, 1864.66f, 1975.53f, 2093.00f, 2217.46f, 2349.32f, 2489.02f,
    2637.02f, 2793.83f, 2959.96f, 3135.96f, 3322.44f, 3520.00f, 3729.31f, 3951.07f,
};

uint16_t note_divisor(int16_t index) {
    // Divided in double precision and truncated toward zero; only the low 16 bits reach the timer.
    const auto divisor = uint32_t(kTimerClockHz / double(NoteTable[index]));
    return uint16_t(divisor & 0xFFFF);
}

void tone_on(uint16_t divisor) {
    // Port writes take no time on the clock, so no timer tick (and no tone of the tune player) can fall
    // between the mode byte and the two count bytes.
    pc_outp(kPitControlPort, kChannel2SquareWave);
    pc_outp(kPitChannel2Port, uint8_t(divisor & 0xFF));
    pc_outp(kPitChannel2Port, uint8_t(divisor >> 8));
    pc_outp(kSpeakerPort, uint8_t(pc_inp(kSpeakerPort) | kSpeakerGateBits));
}

void tone_off() { pc_outp(kSpeakerPort, uint8_t(pc_inp(kSpeakerPort) & ~kSpeakerGateBits)); }

void play_note(int16_t semitone, int16_t octave, int16_t length) {
    tone_on(note_divisor(int16_t(octave * 12 + semitone)));
    note_delay(length);
    tone_off();
}

void note_delay(int16_t length) {
    if (length > 0) pc_charge_loop_iterations(uint32_t(length) * kNoteDelayIterations);
}

void sweep_tone(int16_t from, int16_t to, int16_t step, int16_t pause) {
    const uint32_t wait_iterations = pause + 1 > 0 ? uint32_t(pause + 1) * kSweepWaitIterations : 0;
    // The divisor is stepped in a wider word, so a sweep that ends near the top of the 16-bit range stops
    // instead of wrapping round and running for ever.
    int32_t d = from;
    if (step > 0) {
        for (; d <= to; d += step) {
            tone_on(uint16_t(d));
            pc_charge_loop_iterations(wait_iterations);
        }
    } else if (step < 0) {
        for (; d >= to; d += step) {
            tone_on(uint16_t(d));
            pc_charge_loop_iterations(wait_iterations);
        }
    } else if (d >= to) {
        // A step of 0 would repeat its first divisor for ever: it sounds once.
        tone_on(uint16_t(d));
        pc_charge_loop_iterations(wait_iterations);
    }
    tone_off();
}
