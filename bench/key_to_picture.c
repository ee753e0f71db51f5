/* key_to_picture.c: how long a key takes to show in a window: an X client that sends the window a key
 * press (XTest, as the keyboard's would come) and reads the window's picture until it changes.
 *   key_to_picture PRESSES [ROWS]
 * On the display's one top-level window (vorth waiting at the speed question, or bench/bare_sdl.c in its
 * keys mode) it presses F10 (vorth's look, sharp or CRT: a key the window host answers itself) and waits
 * until more than ROWS (default 10) of the window's rows have changed (a text cursor's blink changes fewer), then
 * presses F10 again and waits until the picture is back; PRESSES times. Prints the milliseconds from each
 * first F10 to the changed picture, one a line. A picture that does not change within 10 s fails.
 * Built and run by bench/run.sh. */
#define _POSIX_C_SOURCE 199309L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The whole 960 x 720 window; a change is one of more rows than a blink of the cursor makes. */
enum { kX = 0, kY = 0, kWidth = 960, kHeight = 720 };
static int rows_of_a_change = 10;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void nap(long micros) {
    struct timespec t = {micros / 1000000, (micros % 1000000) * 1000};
    nanosleep(&t, NULL);
}

/* The largest viewable top-level window, once there is one 960 pixels wide. */
static Window find_window(Display* display) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        Window root_return, parent, *children = NULL, best = 0;
        unsigned count = 0;
        long best_area = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                    (long)a.width * a.height > best_area && a.width >= 960) {
                    best = children[i];
                    best_area = (long)a.width * a.height;
                }
            }
            XFree(children);
        }
        if (best) return best;
        nap(10000);
    }
    return 0;
}

static char* band(Display* display, Window window) {
    XImage* image = XGetImage(display, window, kX, kY, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image) return NULL;
    const size_t bytes = (size_t)image->bytes_per_line * (size_t)image->height;
    char* copy = malloc(bytes);
    memcpy(copy, image->data, bytes);
    XDestroyImage(image);
    return copy;
}

static int rows_differing(const char* a, const char* b) {
    int rows = 0;
    for (int y = 0; y < kHeight; ++y)
        rows += memcmp(a + (size_t)y * kWidth * 4, b + (size_t)y * kWidth * 4, kWidth * 4) != 0;
    return rows;
}

/* Waits until the picture differs from `from` in more than rows_of_a_change rows (changed) or in fewer
 * (!changed); -1 after 10 s. */
static double wait_band(Display* display, Window window, const char* from, int changed, double start) {
    for (;;) {
        char* now = band(display, window);
        const int differs = now && rows_differing(now, from) > rows_of_a_change;
        free(now);
        if (differs == changed) return now_ms() - start;
        if (now_ms() - start > 10000) return -1;
    }
}

int main(int argc, char** argv) {
    const int presses = argc > 1 ? atoi(argv[1]) : 20;
    if (argc > 2) rows_of_a_change = atoi(argv[2]);
    Display* display = XOpenDisplay(NULL);
    if (!display) return fprintf(stderr, "key_to_picture: no display\n"), 1;
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        return fprintf(stderr, "key_to_picture: the display has no XTEST\n"), 1;
    const Window window = find_window(display);
    if (!window) return fprintf(stderr, "key_to_picture: no window showed\n"), 1;
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    nap(1500000); /* the program's start: the menu's picture is on */
    const KeyCode down = XKeysymToKeycode(display, XK_F10), up = down;
    for (int i = 0; i < presses; ++i) {
        char* before = band(display, window);
        if (!before) return fprintf(stderr, "key_to_picture: cannot read the window\n"), 1;
        const double start = now_ms();
        XTestFakeKeyEvent(display, down, True, CurrentTime);
        XTestFakeKeyEvent(display, down, False, CurrentTime);
        XFlush(display);
        const double shown = wait_band(display, window, before, 1, start);
        if (shown < 0) return fprintf(stderr, "key_to_picture: the picture did not change\n"), 1;
        printf("%.3f\n", shown);
        fflush(stdout);
        XTestFakeKeyEvent(display, up, True, CurrentTime);
        XTestFakeKeyEvent(display, up, False, CurrentTime);
        XFlush(display);
        if (wait_band(display, window, before, 0, now_ms()) < 0)
            return fprintf(stderr, "key_to_picture: the picture did not come back\n"), 1;
        nap(150000);
    }
    XCloseDisplay(display);
    return 0;
}
