/* bare_sdl.c: the yardstick of the window benchmarks: a bare SDL program doing what the window host
 * must at the least, with nothing of vorth: a 960 x 720 window drawn straight into its image, and an
 * audio device of the same buffer (480 samples of 16-bit mono at 48000 Hz, SDL's callback).
 *   bare_sdl idle    a 8 x 8 cell inverted 3.75 times a second (a blinking cursor); the audio thread
 *                    held on the device lock (silence)
 *   bare_sdl combat  a third of the window drawn anew 18 times a second (the combat's frames) while a
 *                    square wave plays
 * It runs until it is killed. Built by bench/window_measure.sh. */
#include <SDL.h>
#include <string.h>

static void square_wave(void* userdata, Uint8* stream, int bytes) {
    static int phase;
    Sint16* out = (Sint16*)stream;
    (void)userdata;
    for (int i = 0; i < bytes / 2; ++i, ++phase) out[i] = (phase / 55) % 2 ? 4000 : -4000;
}

int main(int argc, char** argv) {
    const int combat = argc > 1 && strcmp(argv[1], "combat") == 0;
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
        if (!combat) SDL_LockAudioDevice(device);
    }
    const Uint32 period = combat ? 1000 / 18 : 1000 * 16 / 60;
    Uint32 next = SDL_GetTicks();
    for (int frame = 0;; ++frame) {
        /* Sleeps in event waits until the frame is due. */
        for (;;) {
            SDL_Event event;
            while (SDL_PollEvent(&event))
                if (event.type == SDL_QUIT) return 0;
            const Uint32 now = SDL_GetTicks();
            if ((Sint32)(next - now) <= 0) break;
            SDL_WaitEventTimeout(NULL, (int)(next - now));
        }
        next += period;
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface && SDL_LockSurface(surface) == 0) {
            SDL_Rect rect = {0, 0, 24, 24};
            if (combat) rect = (SDL_Rect){0, 240, 960, 240};
            for (int y = rect.y; y < rect.y + rect.h; ++y) {
                Uint32* row = (Uint32*)((Uint8*)surface->pixels + y * surface->pitch);
                for (int x = rect.x; x < rect.x + rect.w; ++x) row[x] = (frame & 1) ? 0xFFFFFF : (Uint32)(x * y);
            }
            SDL_UnlockSurface(surface);
            SDL_UpdateWindowSurfaceRects(window, &rect, 1);
        }
    }
}
