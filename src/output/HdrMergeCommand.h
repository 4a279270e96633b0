// The album's HDR command: two or three exposures of one scene are ranked by
// brightness, aligned to the reference exposure and merged in the HDR
// dialog; OK opens the result in a new edit page as "title(merge).ext"
// beside the reference (nothing is written to disk).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The command on the selected photo paths (folders already left out), in list
// order. 1 when the merged document was opened.
int32_t MergeHdr(const std::vector<std::u16string>& paths);
