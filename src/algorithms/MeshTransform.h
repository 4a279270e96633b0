// Mesh warp of the working image: a regular grid of displacement vectors, one
// per node, each pointing from a destination position to the source position
// it shows. Only the grid cells with a displaced corner are resampled; every
// other pixel keeps its source value. The shape-change brush runs it on each
// stroke.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>
#include <vector>

struct MeshNode {
    double dx;
    double dy;
};
static_assert(sizeof(MeshNode) == 16);

class CMeshTransform : public CAlgorithm {
public:
    // Keeps its own copy of columns x rows nodes (row-major); node (c, r)
    // lies at pixel (c x cell, r x cell). A cell size below 1, a negative
    // count or a missing node array leaves no mesh.
    void SetMesh(int32_t cellSize, int32_t columns, const MeshNode* nodes, int32_t rows);

    // 1 done; 0 when no mesh was set or an image cannot be allocated. The
    // source may be the destination.
    int Run() override;

    bool HasMesh() const { return !m_nodes.empty(); }

private:
    std::vector<MeshNode> m_nodes;
    int32_t m_cellSize = 0;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
};
