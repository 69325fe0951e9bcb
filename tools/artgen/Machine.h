#pragma once
// Vector drawing of the cutting machine in an oblique view: long body with
// end caps, carriage behind the front window, power and pause buttons with
// their LEDs on the right cap, USB port and power inlet on the right side.

#include <cairo.h>

#include <string>
#include <vector>

#include "Drawing.h"

enum class Plug { In, Out, PluggingIn, PullingOut, Absent };

enum class Anchor { PowerButton, PauseButton, UsbCable, PowerCable };

struct Callout {
    Anchor anchor;
    std::string markup;
};

struct MachineScene {
    Plug usb = Plug::In;
    Plug power = Plug::In;
    bool laptop = false;         // USB cable runs to a computer
    bool socket = false;         // power cable runs to a wall socket
    bool holdPower = false;      // the power button is held down
    bool powerLedFlash = false;  // power LED flashing
    bool pauseLedFlash = false;  // pause LED flashing
    bool markPower = false;      // ring around the power button
    bool markPause = false;      // ring around the pause button
    std::vector<Callout> callouts;
};

// Design size of the drawing; DrawMachine scales it uniformly into `area`.
inline constexpr double MACHINE_W = 760;
inline constexpr double MACHINE_H = 470;

void DrawMachine(cairo_t* cr, const Language& lang, Box area, const MachineScene& scene, const std::string& what);
