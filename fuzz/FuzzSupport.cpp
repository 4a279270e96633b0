#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fuzz {
namespace {

std::string MakeScratch()
{
    // Memory-backed when there is /dev/shm: the writers' flushes cost nothing there.
    const char* base = std::getenv("TMPDIR");
    if (!base || base[0] != '/') base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/brevant-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    std::string folder = pattern + "/";
    // Every per-user and temporary folder of the program lies inside it.
    ::setenv("HOME", pattern.c_str(), 1);
    ::setenv("BREVANT_HOME", pattern.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder + "cache").c_str(), 1);
    ::setenv("BREVANT_TMP", (folder + "tmp").c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::atexit([] { std::filesystem::remove_all(ScratchFolder()); });
    return folder;
}

}  // namespace

const std::string& ScratchFolder()
{
    // Never destroyed: the exit handler that removes the folder still needs it.
    static const std::string* folder = new std::string(MakeScratch());
    return *folder;
}

void CheckFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

std::string WriteInput(const uint8_t* data, size_t size, const std::string& name)
{
    const std::string path = ScratchFolder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
    return path;
}

Split SplitInput(const uint8_t* data, size_t size)
{
    if (size == 0) return {data, 0, data, 0};
    const size_t rest = size - 1;
    const size_t cut = rest * data[0] / 256;
    return {data + 1, cut, data + 1 + cut, rest - cut};
}

}  // namespace fuzz
