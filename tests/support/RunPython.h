// Runs a small Python 3 script as an independent reference for a test: the
// script gets `input` on standard input; its standard output is returned.
#pragma once

#include <string>

// Empty string and ok = false when python3 cannot be run or exits non-zero.
std::string RunPython(const std::string& script, const std::string& input, bool& ok);
