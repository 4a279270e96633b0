// Averaging a burst of aligned shots: every shot is sampled through its
// transform (reference coordinates to the shot's) and added into an
// accumulator of the reference's size that keeps, per pixel, the sums of the
// 8-bit blue, green and red samples and, in alpha, the number of samples.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "algorithms/ShakeMap.h"
#include "core/PixelBuffers.h"

// The 16-bit sums hold 257 x 255 at most: a longer burst is refused.
constexpr int32_t kMaxMergedShots = 257;

// A zeroed accumulator of the size. 1 or 0.
int StartShotAccumulator(ImageBGRA16& accumulator, int32_t width, int32_t height);

// Adds the shot's samples (bilinear; positions outside the shot give none).
// 0, with nothing added, when the shot's size differs, the transform is not
// valid or a pixel already holds kMaxMergedShots samples.
int AccumulateShot(ImageBGRA16& accumulator, const ImageBGRA8& shot, const ShotTransform& transform);

// Turns the sums into the average in the working space, as an opened photo
// (pixels without a sample black); alpha opaque everywhere.
void FinishShotAverage(ImageBGRA16& accumulator);

// "folder/title(merge).ext" of a photo path and the text of "merge".
std::u16string MergedPhotoPath(std::u16string_view photo, std::u16string_view mergeText);
