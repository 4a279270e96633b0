// Quarter and half turns of a JPEG file without decoding its picture: the
// coefficients are transformed, every marker is kept except the Orientation
// item (so viewers do not turn the picture twice), and the result replaces the
// file through a temporary file beside it, so the original survives any
// failure.
#pragma once

#include <string>
#include <string_view>

#include "platform/Utf.h"

// type 1: 90 degrees clockwise, 2: 180, 3: 270 clockwise. Partial blocks at
// the right and bottom edges that cannot be turned are dropped (the picture
// may lose up to 15 pixels there). 1 done, 0 failed.
int RotateJpegLossless(const std::string& path, int type);
inline int RotateJpegLossless(std::u16string_view path, int type)
{
    return RotateJpegLossless(platform::ToUtf8(path), type);
}
