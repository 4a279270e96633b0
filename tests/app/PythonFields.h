// Runs the independent Python reader and writer of config.dat
// (data_files.py beside the tests).
#pragma once

#include "platform/File.h"
#include "support/RunPython.h"

#include <map>
#include <string>

// The fields the script prints, by key; "ok" is "1" when it ran cleanly.
inline std::map<std::string, std::string> RunDataFiles(const std::string& requestJson)
{
    std::map<std::string, std::string> fields;
    std::string script;
    platform::ReadWholeFile(std::string(BREVANT_SOURCE_DIR) + "/tests/app/data_files.py", script);
    bool ok = false;
    const std::string text = RunPython(script, requestJson, ok);
    fields["ok"] = ok ? "1" : "0";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const size_t space = line.find(' ');
        if (space != std::string::npos) fields[line.substr(0, space)] = line.substr(space + 1);
        pos = end + 1;
    }
    return fields;
}

// Paths in these tests are plain temporary paths: no characters JSON escapes.
inline std::map<std::string, std::string> ReadConfigWithPython(const std::string& path)
{
    return RunDataFiles("{\"command\": \"read\", \"path\": \"" + path + "\"}");
}

inline bool WriteConfigWithPython(const std::string& path, const std::string& configJson)
{
    return RunDataFiles("{\"command\": \"write\", \"path\": \"" + path + "\", \"config\": " + configJson + "}")["ok"] ==
           "1";
}
