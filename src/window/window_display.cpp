// window_display.cpp: the SDL window showing the machine's display at 4:3 with sharp pixels.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "services/key_script.h"
#include "window/window_sdl.h"

namespace vorth::window {
namespace {

// The moment a picture is shown, on the wall clock the host paces by: the CRT look's glow fades on it.
double shown_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SdlVideo::~SdlVideo() {
    // A window lost to the X server is left as it is: taking it down would only make Xlib end the process.
    if (open_ && !x11_window_lost()) SDL_Quit();
}

bool SdlVideo::open(std::string& error) {
    // Keys are taken as key positions, never as composed text: the locale's compose table, which the X
    // input method would load (some 700 KiB), is not needed. XCOMPOSEFILE, when set, still decides.
#ifndef _WIN32
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    // The window's class (X11) and application id (Wayland) are the desktop file's StartupWMClass, however
    // the executable is named, so that a dock ties the window to its launcher.
    setenv("SDL_VIDEO_X11_WMCLASS", "vorth", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "vorth", 0);
#endif
    SDL_SetHint(SDL_HINT_APP_NAME, "vorth");
#ifdef _WIN32
    // The window's pixels are the screen's, also where Windows scales the desktop (150 %): otherwise it
    // would stretch the picture blurred.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
    // SIGINT and SIGTERM are vorth's own (services/stop_signals.h), as SIGHUP is: SDL's handlers are not set.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "vorth");
    // A window that keeps the desktop's compositor on: nothing here needs it off.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Only drivers that show something to someone: without a display SDL would fall back to an invisible
    // off-screen window. Desktop drivers are tried only when their display is named, so that a missing
    // one gives a single clear message. SDL_VIDEODRIVER, when set, still decides.
#ifndef _WIN32  // Windows has its one video driver
    if (!std::getenv("SDL_VIDEODRIVER")) {
        std::string drivers;
        if (std::getenv("DISPLAY")) drivers += "x11,";
        if (std::getenv("WAYLAND_DISPLAY")) drivers += "wayland,";
        drivers += "KMSDRM";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
#endif
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
#ifdef _WIN32
        error = std::string("cannot open a window (") + SDL_GetError() + "); vorth --headless runs without one";
        SDL_Quit();
        return false;
#endif
        // The display named, quoted safely: SDL's own words only list the drivers it tried.
        std::string named;
        if (const char* x = std::getenv("DISPLAY")) named += std::string(" DISPLAY=") + x;
        if (const char* wayland = std::getenv("WAYLAND_DISPLAY")) named += std::string(" WAYLAND_DISPLAY=") + wayland;
        error = "cannot open a window: " +
                (named.empty() ? std::string("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)")
                               : "no display could be opened at" + printable(named) + " (" + SDL_GetError() + ")") +
                "; vorth --headless runs without one";
        SDL_Quit();
        return false;
    }
    open_ = true;
    return true;
}

bool Display::open(const WindowOptions& options, std::string& error) {
    scale_ = options.scale;
    look_ = options.look;
    // The window opens where each display line is five whole rows when the desktop has room, else at a
    // whole multiple of 320 x 240 (3 unless chosen), smaller when the desktop is.
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
    const WindowSize size = opening_window_size(usable.w, usable.h, options.scale);
    if (options.scale > 0 && size.width < options.scale * kFrameWidth)
        std::fprintf(stderr,
                     "vorth: scale %d (%d x %d) does not fit the desktop's %d x %d: the window opens at scale %d\n",
                     options.scale, options.scale * kFrameWidth, options.scale * kFrameHeight, usable.w, usable.h,
                     size.width / kFrameWidth);
    // A picture of 320 x 200 that changes at most a few dozen times a second needs no graphics card:
    // drawing straight into the window's shared-memory image keeps memory and CPU low. Where the window
    // has no such image, the software renderer does the same. SDL_RENDER_DRIVER, when set, still decides.
    if (!options.gpu && !std::getenv("SDL_RENDER_DRIVER")) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(
        SDL_CreateWindow("vorth", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height, flags));
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_.get(), kFrameWidth, kFrameHeight);
    watch_x11_connection(window_.get());
    // Without a renderer chosen, the picture is written straight into the window's image, and only the
    // bands that changed are sent to the screen: the text crawl changes a quarter of the picture some 45
    // times a second.
    const bool surface = !options.gpu && !std::getenv("SDL_RENDER_DRIVER") && window_surface();
    if (!surface) {
        // The host paces itself and presents only when the picture changed, so no wait for vertical sync.
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
        if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        if (options.gpu) keep_gl_driver_loaded();
        if (!renderer_) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        SDL_RendererInfo info;
        software_ = SDL_GetRendererInfo(renderer_.get(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    }
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window_.get());
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        refresh_seconds_ = 1.0 / mode.refresh_rate;
    // Opened for the whole screen where no window manager makes it so: the window it is.
    follow_window_size();
    // Keys come as key positions: no text input or input method is needed.
    SDL_StopTextInput();
    // Nor the mouse: moving it over the window would only wake the host.
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    return true;
}

void Display::drawable_size(int& width, int& height) const {
    if (!renderer_) {
        // The window's image, in pixels (on a high-density display more than the window's size).
        if (const SDL_Surface* surface = window_surface()) {
            width = surface->w;
            height = surface->h;
            return;
        }
    }
    if (!renderer_ || SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0)
        SDL_GetWindowSize(window_.get(), &width, &height);
}

SDL_Surface* Display::window_surface() const {
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (!surface) return nullptr;
    const Uint32 format = surface->format->format;
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ? surface : nullptr;
}

bool Display::toggle_fullscreen() {
    const bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    // With no window manager to grant it, SDL would take the window for the whole screen while the window
    // stays as it is, and the picture would be cropped: the window stays as it is, picture and all.
    if (!full && !x11_fullscreen_possible(window_.get())) {
        refuse_fullscreen();
        return false;
    }
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    follow_window_size();
    shown_.forget();
    return true;
}

void Display::refuse_fullscreen() {
    if (!fullscreen_refused_)
        std::fputs(
            "vorth: no fullscreen: this X display has no window manager to make the window fullscreen; "
            "it stays a window\n",
            stderr);
    fullscreen_refused_ = true;
}

bool Display::fullscreen() const { return SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP; }

void Display::follow_window_size() {
    int width = 0, height = 0, known_width = 0, known_height = 0;
    if (!x11_window_size(window_.get(), width, height)) return;
    SDL_GetWindowSize(window_.get(), &known_width, &known_height);
    if (width == known_width && height == known_height) return;
    // A window SDL takes for larger (or smaller) than it is: a fullscreen that no window manager granted
    // is left, and SDL is told the size the window has, which makes its image anew at that size.
    if (fullscreen() && !x11_fullscreen_possible(window_.get())) {
        SDL_SetWindowFullscreen(window_.get(), 0);
        refuse_fullscreen();
    }
    if (fullscreen()) return;  // a window manager's answer comes as a size event of its own
    SDL_SetWindowSize(window_.get(), width, height);
    shown_.forget();
}

void Display::set_look(Look look) {
    look_ = look;
    crt_.reset();
    shown_.forget();
}

ViewRect Display::picture_rect() const {
    int width = 0, height = 0;
    drawable_size(width, height);
    return fit_picture(width, height, scale_);
}

void Display::set_title(const char* title) { SDL_SetWindowTitle(window_.get(), title); }

std::string Display::title() const { return SDL_GetWindowTitle(window_.get()); }

bool Display::show(const Machine& machine, bool blink_on, bool force) {
    int width = 0, height = 0;
    drawable_size(width, height);
    const ViewRect rect = fit_picture(width, height, scale_);
    // A fading glow is drawn again, changed or not.
    if (!force && !fading() && rect == shown_rect_ && shown_.unchanged(machine, blink_on)) return false;
    const bool whole = force || !shown_.shown() || rect != shown_rect_;
    ScreenTracker::Area area;
    if (!whole && !renderer_) area = shown_.changed_area(machine, blink_on);
    remember(machine, blink_on, rect);
    if (!renderer_) {
        if (draw_to_surface(machine, blink_on, rect, whole, area.first_row, area.end_row, area.first_column,
                            area.end_column))
            ++presents_;
        return true;
    }
    if (draw(machine, blink_on, rect, whole)) {
        SDL_RenderPresent(renderer_.get());
        ++presents_;
    }
    return true;
}

bool Display::capture(const Machine& machine, bool blink_on, RgbImage& image, bool with_mark) {
    if (!with_mark && mark_ != RunMark::none) {
        // Drawn whole without the mark, read, and drawn whole with it at the next show.
        const RunMark mark = mark_;
        set_mark(RunMark::none);
        const bool read = capture(machine, blink_on, image);
        set_mark(mark);
        return read;
    }
    int width = 0, height = 0;
    drawable_size(width, height);
    if (!renderer_) {
        show(machine, blink_on, false);
        SDL_Surface* surface = window_surface();
        if (!surface) return false;
        image.width = surface->w;
        image.height = surface->h;
        image.paletted = false;
        image.pixels.resize(size_t(surface->w) * size_t(surface->h));
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        for (int y = 0; y < surface->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                                size_t(y) * size_t(surface->pitch));
            uint32_t* out = &image.pixels[size_t(y) * size_t(surface->w)];
            for (int x = 0; x < surface->w; ++x) out[x] = row[x] & 0xFFFFFF;
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        return true;
    }
    const ViewRect rect = fit_picture(width, height, scale_);
    remember(machine, blink_on, rect);
    if (!draw(machine, blink_on, rect, true)) return false;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    const bool read = SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                           width * int(sizeof(uint32_t))) == 0;
    SDL_RenderPresent(renderer_.get());
    ++presents_;
    if (!read) return false;
    image.width = width;
    image.height = height;
    image.paletted = false;
    image.pixels.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) image.pixels[i] = pixels[i] & 0xFFFFFF;
    return true;
}

void Display::draw_mark(SDL_Surface* surface, const ViewRect& picture, std::vector<SDL_Rect>* changed) {
    int width = 0, height = 0;
    drawable_size(width, height);
    const MarkShape mark = mark_shape(mark_, picture, width, height);
    if (mark.plate.width <= 0) return;
    auto sdl = [](const ViewRect& r) { return SDL_Rect{r.x, r.y, r.width, r.height}; };
    std::vector<SDL_Rect> shapes;
    for (const ViewRect& shape : mark.shapes) shapes.push_back(sdl(shape));
    const SDL_Rect plate = sdl(mark.plate);
    auto red = [](unsigned colour) { return Uint8(colour >> 16); };
    auto green = [](unsigned colour) { return Uint8(colour >> 8); };
    auto blue = [](unsigned colour) { return Uint8(colour); };
    if (surface) {
        SDL_FillRect(
            surface, &plate,
            SDL_MapRGB(surface->format, red(kMarkPlateColour), green(kMarkPlateColour), blue(kMarkPlateColour)));
        SDL_FillRects(surface, shapes.data(), int(shapes.size()),
                      SDL_MapRGB(surface->format, red(kMarkColour), green(kMarkColour), blue(kMarkColour)));
    } else {
        SDL_SetRenderDrawColor(renderer_.get(), red(kMarkPlateColour), green(kMarkPlateColour), blue(kMarkPlateColour),
                               255);
        SDL_RenderFillRect(renderer_.get(), &plate);
        SDL_SetRenderDrawColor(renderer_.get(), red(kMarkColour), green(kMarkColour), blue(kMarkColour), 255);
        SDL_RenderFillRects(renderer_.get(), shapes.data(), int(shapes.size()));
    }
    if (changed) changed->push_back(plate);
}

bool Display::draw(const Machine& machine, bool blink_on, const ViewRect& rect, bool whole) {
    if (rect.width <= 0 || rect.height <= 0) return false;
    render_display(machine, blink_on, indices_, picture_);
    bool fresh = false;
    if (!texture_ || rect.width != texture_width_ || rect.height != texture_height_) {
        // In the window's own format when that is 32-bit RGB (the scaler writes 0xFFRRGGBB, which both
        // read alike), so that the software renderer copies rows instead of converting every pixel.
        const Uint32 format = SDL_GetWindowPixelFormat(window_.get()) == SDL_PIXELFORMAT_RGB888
                                  ? SDL_PIXELFORMAT_RGB888
                                  : SDL_PIXELFORMAT_ARGB8888;
        texture_.reset(
            SDL_CreateTexture(renderer_.get(), format, SDL_TEXTUREACCESS_STREAMING, rect.width, rect.height));
        if (!texture_) return false;
        texture_width_ = rect.width;
        texture_height_ = rect.height;
        fresh = true;
    }
    // Scaled here, once, to the exact size, and only the rows that changed (a blinking cursor is a few
    // rows): the renderer only copies, with no filtering of its own.
    const bool crt = look_ == Look::crt;
    AreaScaler::Rows rows = crt ? crt_.take(picture_, rect.width, rect.height, shown_seconds())
                                : scaler_.take(picture_, rect.width, rect.height);
    if (fresh) rows = {0, rect.height};
    // Only the bands of rows that changed are scaled and copied: the texture keeps the others.
    const std::vector<AreaScaler::Rows> bands = fresh ? std::vector<AreaScaler::Rows>{rows}
                                                : crt ? crt_.changed_bands(rows)
                                                      : scaler_.changed_bands(rows);
    for (const AreaScaler::Rows& band : bands) {
        const SDL_Rect changed{0, band.first, rect.width, band.end - band.first};
        void* pixels = nullptr;
        int pitch_bytes = 0;
        if (SDL_LockTexture(texture_.get(), &changed, &pixels, &pitch_bytes) != 0) return false;
        if (crt)
            crt_.write_rows(band, static_cast<uint32_t*>(pixels), pitch_bytes / int(sizeof(uint32_t)));
        else
            scaler_.write_rows(band, static_cast<uint32_t*>(pixels), pitch_bytes / int(sizeof(uint32_t)));
        SDL_UnlockTexture(texture_.get());
    }

    if (whole || fresh || !software_) {
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer_.get());
        const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
        SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
    } else {
        // The rest of the window's image still shows the last frame: a blinking bar costs its own rows.
        for (const AreaScaler::Rows& band : bands) {
            const SDL_Rect source{0, band.first, rect.width, band.end - band.first};
            const SDL_Rect target{rect.x, rect.y + band.first, rect.width, band.end - band.first};
            SDL_RenderCopy(renderer_.get(), texture_.get(), &source, &target);
        }
    }
    // The mark goes over whatever was drawn, the picture's corner too.
    draw_mark(nullptr, rect, nullptr);
    return true;
}

bool Display::draw_to_surface(const Machine& machine, bool blink_on, const ViewRect& rect, bool whole, int first,
                              int end, int first_column, int end_column) {
    if (rect.width <= 0 || rect.height <= 0) return false;
    // Asked anew each time: a resized window gets a new image.
    SDL_Surface* surface = window_surface();
    if (!surface || rect.x + rect.width > surface->w || rect.y + rect.height > surface->h) return false;
    if (whole) {
        first = 0;
        end = 200;
        first_column = 0;
        end_column = 640;
    }
    // Only what changed is made anew: the display rows in colours, the columns within them scaled.
    render_display(machine, blink_on, indices_, picture_, first, end);
    // The CRT look takes the same rows and columns, and its phosphor's fading rows besides.
    const bool crt = look_ == Look::crt;
    const AreaScaler::Rows rows =
        crt ? crt_.take(picture_, rect.width, rect.height, shown_seconds(), first, end, first_column, end_column)
            : scaler_.take(picture_, rect.width, rect.height, first, end, first_column, end_column);
    const AreaScaler::Rows columns = whole ? AreaScaler::Rows{0, rect.width} : crt ? crt_.columns() : scaler_.columns();
    const std::vector<AreaScaler::Rows> bands = whole ? std::vector<AreaScaler::Rows>{{0, rect.height}}
                                                : crt ? crt_.changed_bands(rows)
                                                      : scaler_.changed_bands(rows);
    if (bands.empty()) return true;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    const int pitch = surface->pitch / int(sizeof(uint32_t));
    auto* pixels = static_cast<uint32_t*>(surface->pixels);
    std::vector<SDL_Rect> changed;
    for (const AreaScaler::Rows& band : bands) {
        uint32_t* band_start = pixels + size_t(rect.y + band.first) * size_t(pitch) + size_t(rect.x);
        // The window's image holds the last picture: the look writes only what its take changed, and the
        // screen is sent each band's own columns.
        const AreaScaler::Rows across = crt && !whole ? crt_.band_columns(band) : columns;
        if (across.first >= across.end) continue;
        if (crt)
            crt_.write_rows(band, band_start, pitch, across, CrtLook::Pixels::xrgb, 0, !whole);
        else
            scaler_.write_rows(band, band_start, pitch, across);
        changed.push_back(
            {rect.x + across.first, rect.y + band.first, across.end - across.first, band.end - band.first});
    }
    // The mark goes over the picture's corner again when what was written there may have covered it.
    if (whole || !changed.empty()) draw_mark(surface, rect, &changed);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) return SDL_UpdateWindowSurface(window_.get()) == 0;
    return SDL_UpdateWindowSurfaceRects(window_.get(), changed.data(), int(changed.size())) == 0;
}

}  // namespace vorth::window
