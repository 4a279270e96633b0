/*
 * Checks an address or path, then spawns xdg-open with it and leaves a detached thread to collect
 * the child, so 1 means the process started and not that anything was shown.
 */
#include "app/WebLink.h"

#include "platform/Utf.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

int IsWebLink(const std::u16string& url)
{
    auto startsWith = [&url](std::u16string_view scheme) {
        if (url.size() <= scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i) {
            char16_t c = url[i];
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != scheme[i]) return false;
        }
        return true;
    };
    if (!startsWith(u"http://") && !startsWith(u"https://")) return 0;
    for (char16_t c : url)
        if (c <= 0x20 || c == 0x7F) return 0;
    return 1;
}

int OpenWebLink(const std::u16string& url)
{
    if (!IsWebLink(url)) return 0;
    // argv needs writable char pointers, hence the local copy, which has to outlive the spawn
    // call.
    std::string address = platform::ToUtf8(url);
    char opener[] = "xdg-open";
    char* argv[] = {opener, address.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return 0;
    // Reap the opener when it ends, without holding up the caller.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return 1;
}

int OpenLocalDocument(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file is accepted, while directories and
    // missing files give 0.
    struct stat st {};
    // Only absolute paths: the opener must never read one as an option.
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    std::string file = path;
    char opener[] = "xdg-open";
    char* argv[] = {opener, file.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return 0;
    // Without this wait the finished opener would remain a zombie until the program ends.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return 1;
}
