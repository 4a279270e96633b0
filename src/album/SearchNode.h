// The nodes of the album's search tree and what they are built from: the
// date, place, tag and file-type nodes come from the photo catalogue, each
// node carries a condition block, and searching a node merges the blocks of
// the node and its ancestors and walks the catalogue for the hits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "album/GpsNames.h"
#include "album/PhotoScanDb.h"
#include "album/SavedSearches.h"
#include "album/SearchCondition.h"
#include "ui/STree.h"

// A search stops after this many hits.
constexpr int32_t kMaxSearchHits = 512;

class CSearchNode : public CTreeNode {
public:
    CSearchNode() { block = SearchConditionBlock{}; }
    void Clear() override;

    uint8_t searchFlag = 0;  // selecting the node runs a search
    uint8_t tagFlag = 0;     // dropped files are tagged with the node's word
    SearchConditionBlock block;
    int32_t hitCount = 0;
    uint8_t userCatalogFlag = 0;  // the user-catalogue root or a user catalogue
};

// The text of a string-table key, or the key itself when the table has none.
const char16_t* SearchText(const char16_t* key);

// The builders delete the root's children first and hold the catalogue's
// lock while they walk it.
// Years (ascending) with their months (ascending) of every dated record.
void BuildTimeNodes(const PhotoDatabase& db, CSearchNode& dateRoot);
// Places within 0.1 degrees, each with its places within 0.02 degrees,
// named from the place list where it has a name for them.
void BuildGpsNodes(const PhotoDatabase& db, const GpsPlaceList& places, CSearchNode& placeRoot);
// One node per distinct tag word (without regard to case), in order of first
// appearance.
void BuildTagNodes(const PhotoDatabase& db, CSearchNode& tagRoot);
// JPEG, camera raw and other files, in order of first appearance.
void BuildFileTypeNodes(const PhotoDatabase& db, CSearchNode& typeRoot);

// The label of a place point: "%.1f%c,%.1f%c" (fine: "%.2f...") with N/S and
// E/W (the longitude is stored positive West).
std::u16string PlaceLabel(double latitude, double longitude, bool fine);

// The merged conditions of the node and its ancestors.
void MergeNodeConditions(const CSearchNode& node, SearchConditionBlock& out);
// The tag words of the node and of each enclosing user catalogue.
std::vector<TagLevel> NodeTagLevels(const CSearchNode& node);

struct SearchHit {
    int32_t fileType = 0;
    std::u16string path;
};
// Walks the catalogue for the node's hits (at most kMaxSearchHits, in
// catalogue order) and sets its hit count. progress gets a percent after
// each record. Nothing for a node without the search flag (0).
int32_t SearchNodeHits(const PhotoDatabase& db, CSearchNode& node, std::vector<SearchHit>& hits,
                       const std::function<void(int32_t)>& progress = {});

// The user catalogues as saved, and back.
void CatalogNodesFromTree(const CSearchNode& userRoot, std::vector<CatalogNode>& out);
void CatalogNodesToTree(const std::vector<CatalogNode>& nodes, CSearchNode& userRoot);
