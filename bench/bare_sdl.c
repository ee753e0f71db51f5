/* bare_sdl.c: the yardstick of the window benchmarks: a bare SDL program doing the same kind of work as
 * the window host, with nothing of vorth: a 960 x 720 window drawn straight into its image, and an audio
 * device of the same buffer (480 samples of 16-bit mono at 48000 Hz, SDL's callback).
 *   bare_sdl cursor  a text cell (12 x 29 pixels) inverted 3.75 times a second, as a prompt's blinking
 *                    cursor; the audio thread held on the device lock (silence)
 *   bare_sdl menu    the main menu's bar (30 bytes by 13 lines of the picture: 360 x 47 pixels at 144,
 *                    338) lit for 31 ms and dark for 94 ms, 16 changes a second; the audio thread held
 *   bare_sdl crawl   a band of 64 lines of the picture (960 x 230 pixels) scrolled 45 times a second, as
 *                    the introduction's text crawl; the audio thread held
 *   bare_sdl combat  a third of the window drawn anew 18 times a second (the combat's frames) while a
 *                    square wave plays
 *   bare_sdl keys    nothing changes by itself; F10 lights the whole window at once, or darkens it
 *                    again (bench/key_to_picture.c)
 * It runs until it is killed or its window is closed. Built by bench/run.sh. */
#include <SDL.h>
#include <string.h>

static void square_wave(void* userdata, Uint8* stream, int bytes) {
    static int phase;
    Sint16* out = (Sint16*)stream;
    (void)userdata;
    for (int i = 0; i < bytes / 2; ++i, ++phase) out[i] = (phase / 55) % 2 ? 4000 : -4000;
}

struct mode {
    const char* name;
    SDL_Rect rect;     /* what changes */
    Uint32 periods[2]; /* ms to the next change, alternately */
    int sound;         /* a tone plays (else the audio thread is held) */
    int scroll;        /* the rect's rows move up a line each change */
};

static const struct mode modes[] = {
    {"cursor", {0, 0, 12, 29}, {267, 267}, 0, 0},         {"menu", {144, 338, 360, 47}, {31, 94}, 0, 0},
    {"crawl", {0, 245, 960, 230}, {22, 22}, 0, 1},        {"combat", {0, 240, 960, 240}, {56, 55}, 1, 0},
    {"keys", {0, 0, 960, 720}, {1000000, 1000000}, 0, 0},
};

static void fill(SDL_Window* window, SDL_Rect rect, Uint32 colour) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || SDL_LockSurface(surface) != 0) return;
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        Uint32* row = (Uint32*)((Uint8*)surface->pixels + y * surface->pitch);
        for (int x = rect.x; x < rect.x + rect.w; ++x) row[x] = colour;
    }
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
}

int main(int argc, char** argv) {
    const struct mode* mode = NULL;
    for (size_t i = 0; i < sizeof modes / sizeof modes[0]; ++i)
        if (argc > 1 && strcmp(argv[1], modes[i].name) == 0) mode = &modes[i];
    if (!mode) {
        SDL_Log("usage: bare_sdl cursor|menu|crawl|combat|keys");
        return 2;
    }
    /* As the window host: the window's own image, no GL behind it. */
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 960, 720, 0);
    if (!window) return 1;
    SDL_AudioSpec wanted, got;
    SDL_zero(wanted);
    wanted.freq = 48000;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 480;
    wanted.callback = square_wave;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &wanted, &got, 0);
    if (device) {
        SDL_PauseAudioDevice(device, 0);
        if (!mode->sound) SDL_LockAudioDevice(device);
    }
    fill(window, (SDL_Rect){0, 0, 960, 720}, 0);
    int lit = 0;
    /* The keys mode changes nothing by itself. */
    Uint32 next = SDL_GetTicks() + (strcmp(mode->name, "keys") == 0 ? mode->periods[0] : 0);
    for (int frame = 0;; ++frame) {
        /* Sleeps in event waits until the change is due. */
        for (;;) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                if (event.type == SDL_QUIT) return 0;
                if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F10)
                    fill(window, mode->rect, (lit = !lit) ? 0xFFFFFF : 0);
            }
            const Uint32 now = SDL_GetTicks();
            if ((Sint32)(next - now) <= 0) break;
            SDL_WaitEventTimeout(NULL, (int)(next - now));
        }
        next += mode->periods[frame & 1];
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface && SDL_LockSurface(surface) == 0) {
            const SDL_Rect rect = mode->rect;
            for (int y = rect.y; y < rect.y + rect.h; ++y) {
                Uint32* row = (Uint32*)((Uint8*)surface->pixels + y * surface->pitch);
                const int line = mode->scroll ? y + frame : y;
                for (int x = rect.x; x < rect.x + rect.w; ++x)
                    row[x] = mode->scroll  ? (Uint32)((x / 3 + line / 4) % 7 ? 0 : 0xFFFFFF)
                             : (frame & 1) ? 0xFFFFFF
                                           : (Uint32)(x * y);
            }
            SDL_UnlockSurface(surface);
            SDL_UpdateWindowSurfaceRects(window, &rect, 1);
        }
    }
}
