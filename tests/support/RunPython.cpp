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
    // The system's interpreter carries the Debian packages (numpy) the
    // references use; a python3 earlier on the path may not.
    const char* python = PathExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string command =
        std::string(python) + " '" + dir.File("script.py") + "' < '" + dir.File("input.txt") + "'";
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
