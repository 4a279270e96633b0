// The steps of a program script: the plain-text file that drives the real
// program on the headless window in the whole-program tests. One step a line,
// '#' starts a comment, words are separated by blanks and a text with blanks
// goes in double quotes (\" and \\ inside). tests/program/README.md lists the
// steps; this file turns the text into records and says what is wrong with a
// bad line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ScriptOp : uint8_t {
    Wait,      // numbers[0] ms of the fake clock
    Move,      // numbers: x, y
    Click,     // x, y; flags: modifiers
    RClick,    // x, y
    DblClick,  // x, y
    Down,      // x, y (left button)
    Up,        // x, y
    Drag,      // x1, y1, x2, y2
    Wheel,     // x, y, notches
    Key,       // numbers[0] virtual key, flags: modifiers
    Text,      // text
    Drop,      // x, y; texts: paths
    Close,     // the window's close button
    Quit,      // the program is told to end
    Post,      // numbers[0] command id
    Choose,    // texts[0] the chooser's answer; none: cancelled
    Box,       // text (key or literal); numbers[0] button id, 0 none
    Dialog,    // text (caption key or literal); numbers[0] button id, 0 none
    Press,     // numbers[0] button id of the top dialog
    Popup,     // numbers[0] sprite id, -1 none
    Dump,      // text: PNG path
    CheckTabs,      // numbers[0]
    CheckCaption,   // text
    CheckTitle,     // text
    CheckMinimized, // numbers[0] 1 / 0
    CheckPopup,     // numbers[0] sprite id, -1 none
    Signal,    // text: file name
    Await,     // text: file name; numbers[0] real ms
    Minimize,  // the window is minimised, as a user would
    Menu,      // waits until a menu is on top, shown and taking clicks
};

// How a text names what it means: a bare word is tried as a string-table key
// first; a quoted one is always the text itself.
struct ScriptText {
    std::u16string text;
    bool quoted = false;
};

struct ScriptStep {
    ScriptOp op = ScriptOp::Wait;
    int line = 0;
    std::vector<int32_t> numbers;
    uint32_t flags = 0;  // MK_SHIFT / MK_CONTROL for mouse and key steps; 0x20 Alt for keys
    ScriptText text;
    std::vector<std::u16string> texts;
    bool hasAnswer = false;  // Choose: false means cancel
};

struct ProgramScriptText {
    std::vector<ScriptStep> steps;
    int32_t screenWidth = 1280;   // the usable area the window maximises into
    int32_t screenHeight = 800;
    uint32_t timeoutMs = 10000;   // how long box, dialog and popup wait (fake clock)
};

// Parses a whole script. 1 on success; 0 with error set to
// "line N: what is wrong" for the first bad line.
int ParseProgramScript(std::string_view text, ProgramScriptText& script, std::string& error);

// A key name such as "Escape", "ctrl+S", "shift+Tab", "F5" or "a": the
// virtual key and the modifier flags. 0 for an unknown name.
int ParseKeyName(std::string_view name, uint32_t& vk, uint32_t& modifiers);

// Button names of dialogs: OK 1, Cancel 2, Yes 6, No 7, or a number. 0 when unknown.
int32_t ParseButtonName(std::string_view name);
