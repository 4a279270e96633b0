// The shape chooser of the lens blur and starlight dialogs: a strip of
// 128-pixel shapes from the skin folder shown as a grid of toggle buttons
// over a frame control of the dialog, and a chosen shape's plane (its green
// channel) for the algorithm.
#pragma once

#include <cstdint>

#include "core/ImageList.h"
#include "core/PixelBuffers.h"
#include "ui/PanelSprite.h"

class CDialogSprite;

constexpr int32_t kShapeCell = 128;
constexpr int32_t kShapePanelId = 9990;

// Loads file (skin folder) cut into 128-pixel frames, hides frame control
// frameId and puts the panel over it: count toggle items with ids 0..count-1,
// rows rows of count / rows cells each, the cell side c = min(panel width /
// columns, panel height / rows), each icon the frame reduced to c - 4 by a
// 3 x 3 box average. 1, or 0 on any failure.
int32_t BuildShapePanel(CDialogSprite& dialog, CPanelSprite& panel, int32_t frameId, const char16_t* file,
                        int32_t count, int32_t rows, ImageList& frames, ImageList& icons);
// Checks item index exactly (under the panel's lock) and marks it dirty.
void CheckShapeItem(CPanelSprite& panel, int32_t count, int32_t index);
// The green channel of frame index. 1 or 0.
int32_t ShapePlane(ImageList& frames, int32_t index, Gray8& plane);
