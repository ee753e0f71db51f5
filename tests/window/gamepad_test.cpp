// gamepad_test.cpp: a game controller in the window host, played through SDL's virtual joystick: its
// buttons and directions arrive as the PC keys they stand for, and it may be plugged in and out.
#include <gtest/gtest.h>

#include "platform/pc.h"

#ifdef VORTH_HAVE_WINDOW
#include <SDL.h>

#include "services/pc_keyboard.h"
#include "window/window_fixture.h"

namespace {

using vorth::PcKey;

// A controller with every button and axis, as SDL's virtual joystick driver makes one.
int attach_virtual_controller() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "vorth test pad";
    return SDL_JoystickAttachVirtualEx(&desc);
}

// The next key word within about a tenth of a second of virtual time (paced to wall time), or 0.
uint16_t next_key() {
    for (int i = 0; i < 200; ++i) {
        if (pc_key_waiting()) return pc_read_key();
        pc_charge_loop_iterations(100);
    }
    return 0;
}

uint16_t word_of(PcKey key) {
    vorth::PcKeyboard keyboard;
    return keyboard.press(key, 0).value_or(0);
}

class GamepadTest : public vorth::testing::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        vorth::WindowOptions options;
        options.sound = false;
        host = open(options);
        ASSERT_TRUE(host);
    }
    void TearDown() override {
        host.reset();  // closed before its directory goes
        WindowTest::TearDown();
    }
    std::unique_ptr<vorth::WindowHost> host;
};

TEST_F(GamepadTest, ButtonsAndDirectionsAreKeysAndAControllerMayComeAndGo) {
    struct Press {
        int button;  // SDL_CONTROLLER_BUTTON_*, -1 for the stick's (x, y), -2 for the right trigger (x)
        int x, y;
        PcKey key;
    };
    const Press presses[] = {
        {SDL_CONTROLLER_BUTTON_A, 0, 0, PcKey::Space},
        {SDL_CONTROLLER_BUTTON_B, 0, 0, PcKey::Escape},
        {SDL_CONTROLLER_BUTTON_START, 0, 0, PcKey::Enter},
        {SDL_CONTROLLER_BUTTON_BACK, 0, 0, PcKey::S},
        {SDL_CONTROLLER_BUTTON_Y, 0, 0, PcKey::Y},
        {SDL_CONTROLLER_BUTTON_X, 0, 0, PcKey::N},
        {-2, 32767, 0, PcKey::F},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0, 0, PcKey::P},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, 0, PcKey::Down},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 0, PcKey::Right},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0, 0, PcKey::Up},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, 0, PcKey::Left},
        {-1, 32767, 0, PcKey::Right},
        {-1, 0, -32768, PcKey::Up},
        {-1, -32768, -32768, PcKey::Home},
        {-1, 32767, -32768, PcKey::PageUp},
        {-1, -32768, 32767, PcKey::End},
        {-1, 32767, 32767, PcKey::PageDown},
    };
    const int code = host->run([&] {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first plugged in" : "plugged in again");
            const int index = attach_virtual_controller();
            EXPECT_GE(index, 0) << SDL_GetError();
            SDL_Joystick* joystick = SDL_JoystickOpen(index);
            EXPECT_TRUE(joystick) << SDL_GetError();
            if (!joystick) return 1;
            pc_charge_loop_iterations(20000);  // the host takes the controller's arrival
            for (const Press& press : presses) {
                SCOPED_TRACE(press.button);
                if (press.button >= 0) {
                    SDL_JoystickSetVirtualButton(joystick, press.button, 1);
                } else if (press.button == -2) {
                    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Sint16(press.x));
                } else {
                    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, Sint16(press.x));
                    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, Sint16(press.y));
                }
                uint16_t got = next_key();
                // A stick pushed to a diagonal passes one axis first: the diagonal is the key it ends on.
                if (press.button == -1)
                    for (uint16_t later; (later = next_key()) != 0;) got = later;
                EXPECT_EQ(got, word_of(press.key));
                if (press.button >= 0) {
                    SDL_JoystickSetVirtualButton(joystick, press.button, 0);
                } else if (press.button == -2) {
                    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
                } else {
                    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 0);
                    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 0);
                }
                // A stick let go passes through a direction on its way back: take what arrives until quiet.
                while (next_key() != 0) {}
            }
            // The right stick's click and the guide button are no key; the left stick's click (slow motion,
            // as F9) and the left trigger (fast-forward while pulled, as Tab) are the window's.
            for (const int button : {SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE}) {
                SDL_JoystickSetVirtualButton(joystick, button, 1);
                EXPECT_EQ(next_key(), 0) << button;
                SDL_JoystickSetVirtualButton(joystick, button, 0);
            }
            for (const double speed : {0.7, 0.5, 1.0}) {
                SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_LEFTSTICK, 1);
                EXPECT_EQ(next_key(), 0) << "the left stick's click";
                EXPECT_EQ(host->speed(), speed);
                SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_LEFTSTICK, 0);
                EXPECT_EQ(next_key(), 0);
            }
            SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
            EXPECT_EQ(next_key(), 0) << "the left trigger";
            EXPECT_EQ(host->speed(), 4.0);
            // The virtual joystick's axis from -32768 up is the trigger's travel from 0.
            SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
            EXPECT_EQ(next_key(), 0);
            EXPECT_EQ(host->speed(), 1.0);
            // Pulled out with A held down: nothing is left pressed, and nothing more arrives.
            SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
            EXPECT_EQ(next_key(), word_of(PcKey::Space));
            SDL_JoystickClose(joystick);
            SDL_JoystickDetachVirtual(index);
            pc_charge_loop_iterations(200000);  // past the keyboard's repeat delay
            while (pc_key_waiting()) pc_read_key();
            EXPECT_EQ(next_key(), 0) << "a key repeats after its controller was pulled out";
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
#else
TEST(Gamepad, NeedsSdl) { GTEST_SKIP() << "built without SDL2: no window host"; }
#endif
