// The user catalogues (saved searches) of the album's search tree, kept in
// UserSearchTree.db in the per-user folder: records of a u16 length L, a
// 32-unit name, a 4016-byte condition block and a u16 child count taken from
// offset L, written depth first.
#pragma once

#include "album/SearchCondition.h"

#include <string>
#include <vector>

struct CatalogNode {
    std::u16string name;
    SearchConditionBlock block{};
    std::vector<CatalogNode> children;
};

// Records deeper than this are not read (a damaged file must not exhaust the
// stack).
constexpr int kMaxCatalogDepth = 64;

// The per-user folder's UserSearchTree.db.
std::string UserSearchTreePath();

// Reads the catalogues into roots (replaced). A missing file leaves roots
// empty and answers 0; reading ends at a record of length 0, a length outside
// 66..4096, or a cut record, and keeps what was read before it.
int ReadCatalogTree(const std::string& path, std::vector<CatalogNode>& roots);
// Writes every catalogue (names cut to 32 units with ".."), through a
// temporary file and a rename; 0 when the file cannot be written.
int WriteCatalogTree(const std::string& path, const std::vector<CatalogNode>& roots);

// The byte form of records, for callers that hold the file in memory.
void AppendCatalogNode(std::string& out, const CatalogNode& node);
