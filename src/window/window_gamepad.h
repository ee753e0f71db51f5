// window_gamepad.h: game controllers as keys of the PC keyboard, private to the window host's files: each
// control presses the key services/gamepad_map.h gives it. Controllers may come and go while the game runs.
#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <vector>

#include "services/pc_keyboard.h"

namespace vorth::window {

struct PadKeyChange {
    PcKey key;
    bool down;
};

class Gamepads {
public:
    Gamepads() = default;
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Starts SDL's game controller subsystem (the controllers already there arrive as added events).
    // False with a message when it cannot start; the game then plays from the keyboard alone.
    bool open(std::string& error);
    // Takes a controller event: a controller added or removed, a button or an axis. The keys it presses
    // or lets go go into `changes` (a removed controller lets go of its keys). False for other events.
    bool handle(const SDL_Event& event, std::vector<PadKeyChange>& changes);

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        bool dpad[4] = {};                             // up, down, left, right
        bool buttons[SDL_CONTROLLER_BUTTON_MAX] = {};  // the buttons that give keys, held down
        int stick_x = 0, stick_y = 0;                  // the left stick as -1, 0 or 1 on each axis
        PcKey direction = PcKey::None;                 // the key the direction holds down
        bool trigger = false;                          // the right trigger pulled (F held down)
        bool left_trigger = false;                     // the left trigger pulled (Tab held down)
    };
    void steer(Pad& pad, std::vector<PadKeyChange>& changes);

    std::map<SDL_JoystickID, Pad> pads_;
    bool subsystem_ = false;
};

}  // namespace vorth::window
