// Stereo files in the MPO layout: two JPEG pictures in one file, each
// carrying an MPF application segment (APP2). The first picture's segment
// holds the MP index (sizes and offsets of both pictures), the second's the
// MP attributes. The two segments come from a template, "mpoApp2.dat" in the
// program's basic folder: its head (first byte up to the next 0xFF) is the
// first segment, its tail (from that 0xFF) the second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PixelBuffers.h"
#include "output/StereoAlign.h"

// The template's bytes as the program ships them.
std::vector<uint8_t> BuildMpoTemplate();

// At most 512 bytes of the template split into head and tail; 0 when there
// is no 0xFF after the first byte or the head is too short to be patched
// (under 86 bytes).
int SplitMpoTemplate(const std::vector<uint8_t>& templ, std::vector<uint8_t>& head, std::vector<uint8_t>& tail);

// The MPO bytes of two complete JPEG files; 0 when a JPEG is too short or has
// no quantisation table, or the template cannot be split.
int ComposeMpo(const std::vector<uint8_t>& jpeg1, const std::vector<uint8_t>& jpeg2,
               const std::vector<uint8_t>& templ, std::vector<uint8_t>& out);

// The rectangle of a photo encoded at quality 92 without metadata; empty on
// failure.
std::vector<uint8_t> EncodeCrop(const ImageBGRA8& photo, const StereoRect& rect);

// Writes the overlapping parts of the two pictures for the offset as an MPO
// file, by way of a temporary beside it: on any failure the target is left
// as it was and 0 is returned. templatePath empty: the program's template.
int SaveMpoFile(const std::string& path, const ImageBGRA8& left, const ImageBGRA8& right, int32_t dx, int32_t dy,
                const std::string& templatePath = {});

// "basic/mpoApp2.dat" of the program folder.
std::string MpoTemplatePath();
