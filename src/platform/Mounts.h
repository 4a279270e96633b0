// The mounted file systems a user would browse (USB sticks, card readers,
// optical discs, network shares mounted for the user), read afresh at each
// call from the system's mount table. System mounts (/proc, /sys, /boot,
// snaps...) are left out.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct MountPoint {
    std::string path;  // the mount's folder, without a trailing '/'
    std::string name;  // a name for the user (the folder's last component)
    bool removable = false;
};

std::vector<MountPoint> UserMounts();

}  // namespace platform
