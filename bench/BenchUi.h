// The interface the editor benchmarks need: the sprite registry and the
// shipped resources (the program folder is the build folder above bench/).
#pragma once

#include <benchmark/benchmark.h>

#include "core/ColorConvert.h"
#include "matting/BlueMaskParamPage.h"
#include "matting/Chromakey.h"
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

// What a re-run of the chroma key repeats: a key on the red of the bench
// photos' subject, and a mask level curve that leaves the mask as it is.
inline void InitRedKeyRerun(ChromakeyParams& params, CBlueMaskParamPage& levels)
{
    InitChromakeyParams(params);
    params.keyColors[0] = ConvertPixelFromSrgb(Pixel8{200, 40, 20, 255});
    params.keyCount = 1;
    levels.m_curve.m_points.clear();
    for (int32_t v : {0, 65535}) {
        CurvePoint p;
        p.x = p.y = v;
        p.kind = kCurvePointEnd;
        levels.m_curve.m_points.push_back(p);
    }
    CCurveBox::BuildCurveTable(&levels.m_curve, 0);
}
