// CDialogBaseLayer: the modal backdrop. Behind a modal popup it shows a grey,
// half-bright still picture of the interface as it was when the popup
// opened. Its surface keeps the snapshot's size whatever its rectangle.
#pragma once

#include "ui/MessageSprite.h"

class CDialogBaseLayer : public CMessageSprite {
public:
    CDialogBaseLayer();
    // Never reallocates the surface: the snapshot is the content.
    int32_t Render(uint32_t tick) override;
};

// Copies the back buffer into the backdrop's surface (same size) as grey
// (B + 6 G + 3 R) / 20 with alpha 255 and marks the backdrop dirty. 1/0.
int32_t TakeBackdropSnapshot(const ImageBGRA8& backBuffer, CDialogBaseLayer& backdrop);
