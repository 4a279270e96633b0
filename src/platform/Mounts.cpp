/*
 * Copies the displayable entries of GIO's mount table into plain MountPoint values, leaving out
 * the root, and frees the GLib list on the way.
 */
#include "platform/Mounts.h"

#include <gio/gunixmounts.h>

namespace platform {

std::vector<MountPoint> UserMounts()
{
    std::vector<MountPoint> mounts;
    GList* list = g_unix_mounts_get(nullptr);
    for (GList* it = list; it != nullptr; it = it->next) {
        auto* entry = static_cast<GUnixMountEntry*>(it->data);
        const char* path = g_unix_mount_get_mount_path(entry);
        if (path != nullptr && g_unix_mount_guess_should_display(entry) && std::string(path) != "/") {
            MountPoint m;
            m.path = path;
            const size_t slash = m.path.find_last_of('/');
            m.name = slash == std::string::npos ? m.path : m.path.substr(slash + 1);
            m.removable = g_unix_mount_guess_can_eject(entry);
            mounts.push_back(std::move(m));
        }
        // The list owns its entries, so skipped ones are freed here too; g_list_free releases only
        // the links.
        g_unix_mount_free(entry);
    }
    g_list_free(list);
    return mounts;
}

}  // namespace platform
