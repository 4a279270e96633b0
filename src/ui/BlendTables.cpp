/*
 * Holds one process-wide pair of blend tables: the contents are computed at most once, while a
 * separate flag alone decides whether GetBlendTables shows them.
 */
#include "ui/BlendTables.h"

#include <atomic>
#include <mutex>

namespace {

// Static storage: building can never fail for lack of memory.
BlendTables g_tables;
std::once_flag g_filled;
std::atomic<bool> g_present{false};

void Fill()
{
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            // Adding 127 rounds to the nearest value: a = 128, v = 255 gives 128 here and 127 in
            // t2, together 255.
            g_tables.t1[a][v] = static_cast<uint8_t>((a * v + 127) / 255);
            g_tables.t2[a][v] = static_cast<uint8_t>(((255 - a) * v + 127) / 255);
        }
    }
}

}  // namespace

int BuildBlendTables()
{
    std::call_once(g_filled, Fill);
    g_present.store(true);
    return 1;
}

void ReleaseBlendTables() { g_present.store(false); }

const BlendTables* GetBlendTables() { return g_present.load() ? &g_tables : nullptr; }

const BlendTables& BlendTablesOrBuild()
{
    std::call_once(g_filled, Fill);
    return g_tables;
}
