// The desktop's trash through GIO: a file or folder moved there shows in the
// file managers' trash and can be restored from it ("gio list trash://").
#pragma once

#include <string>

namespace platform {

// Moves the file or folder (a full path, not followed when it is a link) to
// the trash. 1 done; 0 when it is missing or the file system has no trash,
// with GIO's reason in error when given. Nothing is deleted on failure.
int MoveToTrash(const std::string& path, std::string* error = nullptr);

}  // namespace platform
