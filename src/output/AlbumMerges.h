// The album's merge commands on the selected photos: 2001 multi-shot
// average, 2002 HDR, 2003 the 3D photo maker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void RunAlbumMerge(int32_t command, const std::vector<std::u16string>& paths);
