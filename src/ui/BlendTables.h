// The two blend tables every composition and drawing primitive uses:
// T1[a][v] = (a x v + 127) / 255 and T2[a][v] = ((255 - a) x v + 127) / 255,
// so that T1[a][s] + T2[a][d] mixes s over d at coverage a without a division.
#pragma once

#include <cstdint>

struct BlendTables {
    uint8_t t1[256][256];
    uint8_t t2[256][256];
};

// Fills the process-wide tables (once; later calls keep them). 1 when built.
int BuildBlendTables();
// Marks the tables absent, so that late frames compose nothing.
void ReleaseBlendTables();
// The tables, or null while they are absent.
const BlendTables* GetBlendTables();
// The tables, built first when absent (drawing primitives use this).
const BlendTables& BlendTablesOrBuild();
