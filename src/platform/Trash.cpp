/*
 * Hands a full path to GIO's trash call and turns its GError into a 1 or 0 result with a reason.
 */
#include "platform/Trash.h"

#include <gio/gio.h>

namespace platform {

int MoveToTrash(const std::string& path, std::string* error)
{
    if (path.empty() || path[0] != '/') {
        if (error) *error = "not a full path";
        return 0;
    }
    GFile* file = g_file_new_for_path(path.c_str());
    GError* failure = nullptr;
    const gboolean done = g_file_trash(file, nullptr, &failure);
    if (!done && error) *error = failure != nullptr ? failure->message : "trash failed";
    // The message was copied into error above, so its GError can go.
    if (failure != nullptr) g_error_free(failure);
    g_object_unref(file);
    return done ? 1 : 0;
}

}  // namespace platform
