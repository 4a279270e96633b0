// Film adjustment (step type 1, "hisFilmAdjust"): exposure, dynamic range,
// colour temperature, colour boost, sharpness and grain in one pass over row
// strips with a margin of 2 rows (the 5 x 5 blur of the sharpening). Also the
// first dialog for camera raw files and the renderer of the graduated filter.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>
#include <memory>
#include <vector>

// Stored unchanged in history entries and schemes (28 bytes, little-endian).
struct FilmAdjustParams {
    uint16_t size;         // 28
    uint16_t alignment;    // not read
    int32_t exposure;      // tenths of a step (the dialog: -10..10; the graduated filter up to +-20)
    int32_t dynamicRange;  // -70..30; below 0 raises contrast
    int32_t temperature;   // -1500..1500; above 0 lowers red and raises blue
    int32_t colorBoost;    // -50..50
    int32_t grain;         // 0 none .. 100
    int32_t sharpness;     // -50..50
};
static_assert(sizeof(FilmAdjustParams) == 28);

class CAFilmAdjust : public CAlgorithm {
public:
    // Tables: T0 red, T1 green, T2 blue, T3 Cb, T4 Cr.
    static constexpr int32_t kTableCount = 5;

    // All values 0: progress 100 and the copy's result. Otherwise the strips'
    // success flag; 0 for a missing or out-of-range block and when the tables
    // or a working copy cannot be allocated.
    int Run() override;
    // 1, or 0 when a working plane cannot be allocated; 1 without touching
    // anything when the tables are not built.
    int ProcessStrip(StripJob& strip) override;

    // Accepts the dialog's ranges, with room for the exposures of the
    // graduated filter and the skin smoothing.
    static bool IsValidBlock(const FilmAdjustParams& block);
    // tables holds kTableCount x 65536 entries.
    static void BuildTables(const FilmAdjustParams& block, uint16_t* tables);

    FilmAdjustParams m_block{};

private:
    void MapRows(const ImageBGRA16& source, ImageBGRA16& target) const;
    void SharpenRows(const ImageBGRA16& mapped, ImageBGRA16& target) const;
    int AddGrain(ImageBGRA16& image, uint32_t seed) const;

    std::unique_ptr<uint16_t[]> m_tables;  // read-only while strips run
    bool m_tablesBuilt = false;
    uint32_t m_grainSeed = 0;              // drawn once per run
    std::vector<uint8_t> m_grainRoot;      // by random value: trunc(sqrt(value mod 2 x grain))
};
