// Software drawing primitives on 32-bit B, G, R, A surfaces (straight
// alpha): nine-grid fills from skin images, alpha blending, painting coverage
// masks in a colour, skinned digits, gradient and anti-aliased lines,
// rectangle frames, ellipses and tinted fills. Colours are 0xRRGGBB.
// Blending goes through the tables of BlendTables.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/PixelBuffers.h"
#include "ui/DrawKit.h"

// Fills the whole of dst from src: corners copied, edges and centre tiled.
// A corner size of 0 is chosen from the image. 1, or 0 without pixels.
int DrawNineGrid(ImageBGRA8& dst, const ImageBGRA8& src, int32_t cornerWidth,
                 int32_t cornerHeight);

// Blends src onto dst with its top-left corner at (x, y); opacity 0..256
// (256 = full). The clip rectangle is in dst coordinates; clipLeft ==
// clipRight means no clip. With accumulateAlpha the target alpha grows.
void AlphaBlendImage(ImageBGRA8& dst, const ImageBGRA8& src, int32_t x, int32_t y,
                     bool accumulateAlpha, int32_t opacity, int32_t clipLeft = 0,
                     int32_t clipTop = 0, int32_t clipRight = 0, int32_t clipBottom = 0);

// Paints a coverage mask (its red byte) in colour at (x, y).
void DrawTextMask(ImageBGRA8& dst, const ImageBGRA8& mask, int32_t x, int32_t y, uint32_t colour,
                  int32_t clipLeft = 0, int32_t clipTop = 0, int32_t clipRight = 0,
                  int32_t clipBottom = 0);

// "0".."9" and "+" from the kit's digit strips, 20 (large) or 5 pixels apart;
// other characters are skipped without advancing.
void DrawDigits(std::u16string_view text, const DrawKit& kit, ImageBGRA8& dst, int32_t x,
                int32_t y, uint32_t colour, bool large);

// A one-pixel vertical or horizontal line running from colour a to colour b
// (symmetric: a in the middle, b at both ends), shaped by the exponent.
void DrawGradientLine(ImageBGRA8& dst, uint32_t colourA, uint32_t colourB, bool symmetric,
                      int32_t x0, int32_t y0, int32_t x1, int32_t y1, double exponent);

// A one-pixel outline of the rectangle without its four corner pixels.
void DrawRectFrame(ImageBGRA8& dst, uint32_t colour, uint8_t alpha, int32_t left, int32_t top,
                   int32_t right, int32_t bottom);

// An anti-aliased line from the kit's pen to (x, y), widthTenths / 10 pixels
// wide, opacity 0..255; the pen moves to (x, y).
void DrawLineTo(DrawKit& kit, ImageBGRA8& dst, uint32_t colour, int32_t widthTenths, bool dashed,
                int32_t opacity, int32_t x, int32_t y);
void DrawRectLines(DrawKit& kit, bool dashed, ImageBGRA8& dst, uint32_t colour,
                   int32_t widthTenths, int32_t left, int32_t top, int32_t right, int32_t bottom);
void DrawEllipse(DrawKit& kit, ImageBGRA8& dst, uint32_t colour, int32_t left, int32_t top,
                 int32_t right, int32_t bottom);

// Tints rows top..bottom-1 and columns left..right-1 (never the image's
// first or last column) towards colour by opacity 0..255.
void BlendFillRect(ImageBGRA8& dst, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint32_t colour, int32_t opacity);
