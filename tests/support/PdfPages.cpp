/*
 * Runs command line tools and builds PDF checks on them: document fields come from pdfinfo's text,
 * page pixels from an image file written by pdftoppm. RunTool carries both; PdfPageCount goes
 * through PdfInfoField, and NonWhiteBox measures the pixels RenderPdfPage has loaded. A failed
 * tool run shows as -1, an empty string or false.
 */
#include "support/PdfPages.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

int RunTool(const std::vector<std::string>& args, std::string* out)
{
    if (args.empty()) return -1;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    // argv needs writable strings, so the arguments are copied.
    std::vector<std::string> copy(args);
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    ::posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The output is drained before waitpid: a tool that fills the pipe blocks until someone reads,
    // and waiting first would hang both sides.
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    if (started != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    // Tools in /usr/sbin are found even when PATH leaves that folder out.
    return ::access(("/usr/sbin/" + name).c_str(), X_OK) == 0;
}

std::string PdfInfoField(const std::string& pdf, const std::string& field)
{
    std::string out;
    if (RunTool({"pdfinfo", pdf}, &out) != 0) return {};
    std::stringstream lines(out);
    std::string line;
    const std::string key = field + ":";
    while (std::getline(lines, line)) {
        // The key must open the line and includes the colon, so a line "Pages:   3" matches the
        // field "Pages" and gives "3" once the padding is skipped.
        if (line.rfind(key, 0) != 0) continue;
        const size_t start = line.find_first_not_of(' ', key.size());
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

int PdfPageCount(const std::string& pdf)
{
    const std::string pages = PdfInfoField(pdf, "Pages");
    return pages.empty() ? -1 : std::atoi(pages.c_str());
}

bool RenderPdfPage(const std::string& pdf, int page, int dpi, RenderedPage& out)
{
    const std::string prefix = pdf + ".render";
    const std::string p = std::to_string(page);
    // -singlefile keeps the page number out of the output name, so the image is exactly prefix +
    // ".ppm".
    if (RunTool({"pdftoppm", "-r", std::to_string(dpi), "-f", p, "-l", p, "-singlefile", pdf, prefix}) != 0) {
        return false;
    }
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // One whitespace byte separates the header from the pixels; left unread, it would shift every
    // colour value by one.
    in.get();
    if (!in || magic != "P6" || maxValue != 255 || width <= 0 || height <= 0) return false;
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * height * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
    std::filesystem::remove(prefix + ".ppm");
    return static_cast<bool>(in);
}

// Right and bottom are exclusive: a single dark pixel at (4, 7) gives left 4, top 7, right 5,
// bottom 8. A pixel is skipped only when all three channels are above the threshold.
PixelBox NonWhiteBox(const RenderedPage& page, uint8_t threshold)
{
    PixelBox box{page.width, page.height, 0, 0};
    for (int32_t y = 0; y < page.height; ++y) {
        for (int32_t x = 0; x < page.width; ++x) {
            const uint8_t* p = page.At(x, y);
            if (p[0] > threshold && p[1] > threshold && p[2] > threshold) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    // Each hit sets right to at least 1, so 0 means a blank page, and the inverted starting box
    // must not be returned.
    if (box.right == 0) return PixelBox{};
    return box;
}
