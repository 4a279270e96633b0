// The desktop's file and folder choosers, run as the external program zenity
// with an argument vector (never through a shell). 0 when cancelled or when
// zenity is not installed.
#pragma once

#include <string>
#include <vector>

namespace platform {

int RunFileChooser(const std::string& title, const std::string& initialPath,
                   const std::vector<std::string>& filters, bool save, bool folder,
                   std::string& chosen);

}  // namespace platform
