// A small synthetic camera raw file for tests: an uncompressed 64 x 48 RGGB
// DNG with a 16 x 12 RGB preview in IFD0 and an EXIF directory, optionally
// with an exposure bias and a GPS directory.
#pragma once

#include <string>

constexpr int kSyntheticDngWidth = 64, kSyntheticDngHeight = 48;
constexpr int kSyntheticDngPreviewWidth = 16, kSyntheticDngPreviewHeight = 12;

struct SyntheticDngOptions {
    bool exposureBias = false;
    bool gps = false;
};

std::string MakeSyntheticDng(const SyntheticDngOptions& options = {});
