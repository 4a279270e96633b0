// The polygon fill as the editor's selection tools take it (their fill hook).
#pragma once

#include <cstdint>
#include <span>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"

// FillPolygonMask over a closed outline; 1 on success.
int32_t FillSelectionOutline(std::span<const SpritePoint> closedOutline, Gray8& plane);
