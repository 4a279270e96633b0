// The interface the editor benchmarks need: the sprite registry and the
// shipped resources (the program folder is the build folder above bench/).
#pragma once

#include <benchmark/benchmark.h>

#include "platform/Folders.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"
#include "ui/SpriteRegistry.h"
#include "ui/UIResources.h"

// Runs the benchmarks with the interface up; removes this run's temporary
// files at the end.
inline int RunBenchmarksWithUi(int argc, char** argv)
{
    InitSpriteRegistry();
    InitUIResources();
    SetProgramFolder(platform::ToUtf16(platform::ProgramFolder() + "../"));
    if (!LoadUIResources(nullptr)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::TempArea().DeleteOwnTempFiles();
    FreeUIResources();
    return 0;
}
