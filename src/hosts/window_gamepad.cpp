// Controllers are opened as SDL reports them (those plugged in at start come as added
// events too) and closed when they go. The stick moves the mouse driver's position
// only when its own position changes, so a mouse and a stick can share a flight.
#include "hosts/window_gamepad.h"

#include "machine/host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// Indexed by PadAction, so the names must keep the enum's order. An action added to the enum
// without a name here would leave a null pointer, which pad_action_from_name would then compare.
const char* const ACTION_NAMES[PAD_ACTIONS] = {"none",    "autopilot", "stop",   "map",
                                               "palette", "faster",    "slower", "field",
                                               "gravity", "pause",     "quit"};

// The instance id is kept beside the handle because a removal event names the controller by that
// id.
struct OpenPad {
    SDL_JoystickID id;
    SDL_GameController* controller;
};

struct Gamepads {
    // Set once SDL's subsystem is up; until then each window_gamepad_start tries again.
    bool started = false;
    PadMap map{};
    std::vector<OpenPad> open;
    // The last raw values, shared by all open controllers. An axis event brings one axis, so the
    // other has to be remembered to work out a position.
    int axis_x = 0, axis_y = 0;
    // Starts at the centre, which is also what a resting stick gives, so small movements inside
    // the dead zone send nothing to the mouse driver.
    int driver_x = 320, driver_y = 100; // the stick's last position, as the driver's
};
Gamepads pads;

// The virtual controller of CORVANTA_TEST_GAMEPAD and its steps.
struct ScriptStep {
    // The step is due once the pass counter reaches this number.
    uint32_t pass;
    bool axis;
    // An SDL axis number when `axis` is true, else an SDL button number.
    int control;
    int value;
};
struct PadScript {
    SDL_Joystick* joystick = nullptr;
    std::vector<ScriptStep> steps;
    // The first step not yet applied; it only moves forward, so a step is played once.
    size_t next = 0;
};
PadScript script;

// Splits one PASS:CONTROL=VALUE item: "120:leftx=-20000" gives pass 120, the left stick's x axis
// and -20000. False when a separator is missing, when they are in the wrong order or when SDL
// knows no such control; the step may then be partly filled.
bool parse_step(const std::string& item, ScriptStep& step) {
    const size_t colon = item.find(':'), eq = item.find('=');
    if (colon == std::string::npos || eq == std::string::npos || eq < colon)
        return false;
    // Text with no leading number reads as 0, and so does the value below.
    step.pass = static_cast<uint32_t>(std::strtoul(item.substr(0, colon).c_str(), nullptr, 10));
    const std::string control = item.substr(colon + 1, eq - colon - 1);
    step.value = std::atoi(item.substr(eq + 1).c_str());
    // Axis names are tried first; a name that is no axis must be a button's.
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(control.c_str());
    if (axis != SDL_CONTROLLER_AXIS_INVALID) {
        step.axis = true;
        step.control = axis;
        return true;
    }
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(control.c_str());
    step.axis = false;
    step.control = button;
    return button != SDL_CONTROLLER_BUTTON_INVALID;
}

// Items are parted by white space and kept in the order written; those that do not parse are
// dropped and the rest still play.
void attach_script(const char* text) {
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        ScriptStep step{};
        if (parse_step(item, step))
            script.steps.push_back(step);
    }
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // All of SDL's axes and buttons are declared, so the enum value stored in a step can serve as
    // the control's index.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Corvanta test controller";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    // window_gamepad_script_step sets the controls through this handle and does nothing while it
    // is null.
    if (index >= 0)
        script.joystick = SDL_JoystickOpen(index);
}

// An id that is not in the list, such as that of a controller that failed to open, is passed over.
void close_pad(SDL_JoystickID id) {
    for (size_t i = 0; i < pads.open.size(); ++i)
        if (pads.open[i].id == id) {
            SDL_GameControllerClose(pads.open[i].controller);
            pads.open.erase(pads.open.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void open_pad(int device_index) {
    SDL_GameController* c = SDL_GameControllerOpen(device_index);
    if (!c)
        return;
    // The device index can shift as controllers come and go, while the instance id stays the same
    // for as long as the controller is plugged in.
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    for (const OpenPad& p : pads.open)
        if (p.id == id) {
            SDL_GameControllerClose(c); // already open: SDL counted it once more
            return;
        }
    pads.open.push_back(OpenPad{id, c});
}

// Compares positions after scaling, not raw values: one step of x is about 102 raw units, so a
// trembling stick that stays within a step leaves the mouse's position alone.
void stick_moved() {
    int x = 0, y = 0;
    pad_stick_to_driver(pads.axis_x, pads.axis_y, x, y);
    if (x == pads.driver_x && y == pads.driver_y)
        return;
    pads.driver_x = x;
    pads.driver_y = y;
    input_set_mouse_position(x, y);
}

} // namespace

PadMap pad_default_map() {
    PadMap m{};
    for (PadAction& a : m.button)
        a = PAD_NONE;
    // Buttons not named below (guide, the two stick clicks, d-pad left and right) keep PAD_NONE
    // and do nothing.
    m.button[SDL_CONTROLLER_BUTTON_A] = PAD_AUTOPILOT;
    m.button[SDL_CONTROLLER_BUTTON_B] = PAD_STOP;
    m.button[SDL_CONTROLLER_BUTTON_X] = PAD_MAP;
    m.button[SDL_CONTROLLER_BUTTON_Y] = PAD_PALETTE;
    m.button[SDL_CONTROLLER_BUTTON_RIGHTSHOULDER] = PAD_FASTER;
    m.button[SDL_CONTROLLER_BUTTON_LEFTSHOULDER] = PAD_SLOWER;
    m.button[SDL_CONTROLLER_BUTTON_DPAD_UP] = PAD_FIELD;
    m.button[SDL_CONTROLLER_BUTTON_DPAD_DOWN] = PAD_GRAVITY;
    m.button[SDL_CONTROLLER_BUTTON_START] = PAD_PAUSE;
    m.button[SDL_CONTROLLER_BUTTON_BACK] = PAD_QUIT;
    return m;
}

const char* pad_action_name(PadAction a) {
    return a >= 0 && a < PAD_ACTIONS ? ACTION_NAMES[a] : "none";
}

// The match is exact, case included. "none" is a valid name too; an unknown one returns false and
// leaves `a` as it was.
bool pad_action_from_name(const std::string& name, PadAction& a) {
    for (int i = 0; i < PAD_ACTIONS; ++i)
        if (name == ACTION_NAMES[i]) {
            a = static_cast<PadAction>(i);
            return true;
        }
    return false;
}

const char* pad_button_name(int b) {
    return SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b));
}

// Half right, 16384, gives 320 + 160 = 480. The dead zone is cut off without rescaling the rest,
// so x jumps from 320 at 7999 to 398 at 8000. Full right comes to 640 and full down to 200, hence
// the clamps to 639 and 199.
void pad_stick_to_driver(int axis_x, int axis_y, int& driver_x, int& driver_y) {
    const auto live = [](int v) { return v > -PAD_DEAD_ZONE && v < PAD_DEAD_ZONE ? 0 : v; };
    driver_x = std::clamp(320 + static_cast<int>(int64_t{live(axis_x)} * 320 / 32767), 0, 639);
    driver_y = std::clamp(100 + static_cast<int>(int64_t{live(axis_y)} * 100 / 32767), 0, 199);
}

PadPress pad_press(const PadMap& map, int button) {
    PadPress p;
    // SDL numbers some buttons (paddles, touchpad) beyond those the map holds, so the range is
    // checked before the table is indexed.
    if (button < 0 || button >= PAD_BUTTONS)
        return p;
    const auto code = [&p](uint8_t c) {
        p.kind = PadPress::CODE;
        p.code = c;
    };
    switch (map.button[button]) {
    case PAD_AUTOPILOT:
        code('a');
        break;
    case PAD_STOP:
        p.kind = PadPress::EXTENDED;
        p.code = 0x4C; // keypad 5, as the space bar
        break;
    case PAD_MAP:
        code('m');
        break;
    case PAD_PALETTE:
        code('p');
        break;
    case PAD_FASTER:
        code('+');
        break;
    case PAD_SLOWER:
        code('-');
        break;
    case PAD_FIELD:
        code('f');
        break;
    case PAD_GRAVITY:
        code('g');
        break;
    case PAD_PAUSE:
        p.kind = PadPress::PAUSE;
        break;
    case PAD_QUIT:
        code(27);
        break;
    case PAD_NONE:
    case PAD_ACTIONS:
        break;
    }
    return p;
}

void window_gamepad_start(const PadMap& map) {
    // Stored before the check below, so a later call can change the buttons without starting SDL's
    // part again.
    pads.map = map;
    if (pads.started)
        return;
    // As with the keyboard, a pad steers only the window that has the focus (SDL's default).
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return;
    pads.started = true;
    // Attached after the subsystem is up, which SDL needs for it; an empty variable counts as
    // unset.
    if (const char* text = std::getenv("CORVANTA_TEST_GAMEPAD"); text && *text)
        attach_script(text);
}

bool window_gamepad_event(const SDL_Event& e, void (*on_press)(const PadPress& press)) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // Here `which` is a device index, but in the removal event below it is an instance id.
        open_pad(e.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        close_pad(e.cdevice.which);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        // Other axes (right stick, triggers) are taken as the controller's but move nothing.
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
            pads.axis_x = e.caxis.value;
        else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            pads.axis_y = e.caxis.value;
        else
            return true;
        stick_moved();
        return true;
    case SDL_CONTROLLERBUTTONDOWN: {
        const PadPress p = pad_press(pads.map, e.cbutton.button);
        // A button without an action, or a null on_press, still counts as handled.
        if (p.kind != PadPress::NOTHING && on_press)
            on_press(p);
        return true;
    }
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEREMAPPED:
        return true;
    default:
        return false;
    }
}

// Grows as added events pass through window_gamepad_event, not in window_gamepad_start.
int window_gamepad_count() {
    return static_cast<int>(pads.open.size());
}

void window_gamepad_script_step(uint32_t pass) {
    if (!script.joystick)
        return;
    // Using <= catches up on steps whose pass was skipped. Steps are not sorted: with passes 10,
    // 50, 20 the third waits until pass 50.
    for (; script.next < script.steps.size() && script.steps[script.next].pass <= pass;
         ++script.next) {
        const ScriptStep& s = script.steps[script.next];
        // An axis value of 40000 is held at 32767 instead of wrapping to a negative one; for a
        // button anything but 0 is pressed.
        if (s.axis)
            SDL_JoystickSetVirtualAxis(script.joystick, s.control,
                                       static_cast<Sint16>(std::clamp(s.value, -32768, 32767)));
        else
            SDL_JoystickSetVirtualButton(script.joystick, s.control, s.value ? 1 : 0);
    }
}
