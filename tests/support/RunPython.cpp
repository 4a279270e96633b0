#include "support/RunPython.h"

#include "support/TempDir.h"

#include <cstdio>
#include <fstream>
#include <sys/wait.h>

std::string RunPython(const std::string& script, const std::string& input, bool& ok)
{
    ok = false;
    TempDir dir;
    WriteBytes(dir.File("script.py"), script);
    WriteBytes(dir.File("input.txt"), input);
    const std::string command = "python3 '" + dir.File("script.py") + "' < '" + dir.File("input.txt") + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return output;
}
