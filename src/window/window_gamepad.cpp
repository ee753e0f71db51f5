// window_gamepad.cpp: SDL's game controllers turned into key presses and releases of the PC keyboard.
#include "window/window_gamepad.h"

#include <optional>

#include "services/gamepad_map.h"

namespace vorth::window {
namespace {

// The left stick counts as pushed beyond this much of its travel, and as back once within the smaller
// value, so that a stick resting near the edge does not chatter.
constexpr int kStickPushed = 16384;
constexpr int kStickReleased = 12000;

// The control of the standard layout that an SDL game controller's button is (the triggers are axes).
std::optional<PadControl> pad_control(uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return PadControl::a;
        case SDL_CONTROLLER_BUTTON_B: return PadControl::b;
        case SDL_CONTROLLER_BUTTON_X: return PadControl::x;
        case SDL_CONTROLLER_BUTTON_Y: return PadControl::y;
        case SDL_CONTROLLER_BUTTON_BACK: return PadControl::back;
        case SDL_CONTROLLER_BUTTON_GUIDE: return PadControl::guide;
        case SDL_CONTROLLER_BUTTON_START: return PadControl::start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadControl::left_stick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadControl::right_stick;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadControl::left_shoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadControl::right_shoulder;
        default: return std::nullopt;
    }
}

// The key a button presses (services/gamepad_map.h), or None.
PcKey button_key(uint8_t button) {
    const std::optional<PadControl> control = pad_control(button);
    return control ? pad_key(*control) : PcKey::None;
}

// -1, 0 or 1 for an axis value, given where the stick was.
int stick_position(int value, int was) {
    const int limit = was != 0 ? kStickReleased : kStickPushed;
    if (value >= limit) return 1;
    if (value <= -limit) return -1;
    return 0;
}

}  // namespace

Gamepads::~Gamepads() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        error = SDL_GetError();
        return false;
    }
    subsystem_ = true;
    return true;
}

void Gamepads::steer(Pad& pad, std::vector<PadKeyChange>& changes) {
    int x = int(pad.dpad[3]) - int(pad.dpad[2]);
    int y = int(pad.dpad[1]) - int(pad.dpad[0]);
    if (x == 0 && y == 0) {
        x = pad.stick_x;
        y = pad.stick_y;
    }
    const PcKey key = kPadDirections[y + 1][x + 1];
    if (key == pad.direction) return;
    if (pad.direction != PcKey::None) changes.push_back({pad.direction, false});
    if (key != PcKey::None) changes.push_back({key, true});
    pad.direction = key;
}

bool Gamepads::handle(const SDL_Event& event, std::vector<PadKeyChange>& changes) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
            if (!controller) return true;
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            if (pads_.count(id)) {
                SDL_GameControllerClose(controller);  // the same controller announced twice
            } else {
                pads_[id].controller = controller;
            }
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const auto found = pads_.find(event.cdevice.which);
            if (found == pads_.end()) return true;
            const Pad& pad = found->second;
            // A controller pulled out lets go of everything it held.
            if (pad.direction != PcKey::None) changes.push_back({pad.direction, false});
            if (pad.trigger) changes.push_back({pad_key(PadControl::right_trigger), false});
            if (pad.left_trigger) changes.push_back({pad_key(PadControl::left_trigger), false});
            for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
                if (pad.buttons[button]) changes.push_back({button_key(uint8_t(button)), false});
            SDL_GameControllerClose(pad.controller);
            pads_.erase(found);
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const auto found = pads_.find(event.cbutton.which);
            if (found == pads_.end()) return true;
            Pad& pad = found->second;
            const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
            const uint8_t button = event.cbutton.button;
            if (button >= SDL_CONTROLLER_BUTTON_MAX) return true;
            if (button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
                pad.dpad[button - SDL_CONTROLLER_BUTTON_DPAD_UP] = down;
                steer(pad, changes);
            } else if (const PcKey key = button_key(button); key != PcKey::None && pad.buttons[button] != down) {
                pad.buttons[button] = down;
                changes.push_back({key, down});
            }
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const auto found = pads_.find(event.caxis.which);
            if (found == pads_.end()) return true;
            Pad& pad = found->second;
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ||
                event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) {
                // A trigger is an axis from 0 to 32767: pulled past half way it presses its key (the
                // right one F, the left one Tab, which the window takes for fast-forward), let back below
                // the smaller value it lets go.
                const bool right = event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
                bool& held = right ? pad.trigger : pad.left_trigger;
                const bool pulled = event.caxis.value >= (held ? kStickReleased : kStickPushed);
                const PcKey key = pad_key(right ? PadControl::right_trigger : PadControl::left_trigger);
                if (pulled != held && key != PcKey::None) changes.push_back({key, pulled});
                held = pulled;
                return true;
            }
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                pad.stick_x = stick_position(event.caxis.value, pad.stick_x);
            else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                pad.stick_y = stick_position(event.caxis.value, pad.stick_y);
            else
                return true;
            steer(pad, changes);
            return true;
        }
        default: return false;
    }
}

}  // namespace vorth::window
