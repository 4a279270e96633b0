// The page-switch transition of tab frames: two page snapshots turn like two
// faces of a cube, the seam moving across the page area as the progress
// (0..255) rises. Also the one-snapshot fade and the wait of the UI thread
// while the render thread plays the switch.
#pragma once

#include <cstdint>
#include <functional>

#include "core/PixelBuffers.h"
#include "platform/Window.h"

class CRenderWindow;

// One frame of the cube over area of dst. first is the left face, second
// the right; direction 0 moves the seam from left to right with the
// progress, 1 the other way. Both snapshots must have the area's size.
// Nothing is drawn when a face has no width.
void DrawCubeSwitchFrame(ImageBGRA8& dst, const ImageBGRA8& first, const ImageBGRA8& second,
                         const platform::WinRect& area, int32_t progress, int32_t direction);

// The snapshot over area with each colour channel scaled by level / 256.
void DrawDimmedSnapshot(ImageBGRA8& dst, const ImageBGRA8& snapshot, const platform::WinRect& area,
                        int32_t level);

// One step of the UI thread's wait for the render thread during a switch:
// by default the window keeps presenting for ms milliseconds. Tests without
// a render thread install a step that renders a frame. A null step restores
// the default.
using TabSwitchWaitStep = std::function<void(CRenderWindow& window, uint32_t ms)>;
void SetTabSwitchWaitStep(TabSwitchWaitStep step);
void RunTabSwitchWaitStep(CRenderWindow& window, uint32_t ms);
