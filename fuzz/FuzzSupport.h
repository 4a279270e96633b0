// Helpers shared by the fuzz targets: most readers take a path, so the input
// goes into a file of a private scratch folder first. The folder is made once
// per process (libFuzzer's jobs are processes of their own) and removed at
// exit; HOME and the program's folders point into it, so no reader or writer
// ever touches the user's own files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A property every answer of a reader must have; a failure stops the run
// with the input kept as a crash file.
#define FUZZ_CHECK(condition)                                                        \
    do {                                                                             \
        if (!(condition)) ::fuzz::CheckFailed(#condition, __FILE__, __LINE__);       \
    } while (0)

namespace fuzz {

[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

// The scratch folder, with a trailing '/'.
const std::string& ScratchFolder();

// Writes the bytes to ScratchFolder() + name (replacing it) and returns the path.
std::string WriteInput(const uint8_t* data, size_t size, const std::string& name);

// Splits the input at its first byte: the first `share` of the rest (0..255
// of 256) goes to one part, the remainder to the other.
struct Split {
    const uint8_t* first;
    size_t firstSize;
    const uint8_t* second;
    size_t secondSize;
};
Split SplitInput(const uint8_t* data, size_t size);

}  // namespace fuzz
