// The whole-program test driver: when the environment names a script
// (BREVANT_SCRIPT), the program runs on the headless window fed by it.
// Without a script the program runs on its real window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Window.h"

class CRenderWindow;

class CProgramScript {
public:
    // Null when BREVANT_SCRIPT is unset; error 1 (and null) for a script
    // that cannot be read.
    static std::unique_ptr<CProgramScript> FromEnvironment(int& error);
    // The headless window the script drives.
    std::unique_ptr<platform::CWindow> MakeHost();
    // Once the main window is up: the script may post commands to it.
    void Attach(CRenderWindow& window, std::function<void(uint32_t command)> postCommand);
};
