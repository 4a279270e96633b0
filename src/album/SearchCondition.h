// Search conditions of the album's catalogue and the matcher: a block of 25
// conditions, each tied by position to one property of a catalogue record,
// plus tag words with an AND/OR mode. The block is stored as is in
// UserSearchTree.db and its conditions in gpsname.set (little-endian).
#pragma once

#include "album/PhotoScanDb.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum SearchConditionKind : int32_t {
    kCondOff = 0,
    kCondEqual = 1,
    kCondRange = 2,      // a <= x < b
    kCondDateRange = 3,  // the same, on yyyymmdd values
    kCondWords = 4,
    kCondFlagSet = 5,
    kCondNear = 6,       // |x - a| <= b, always when a = 0
};

// 140 bytes as stored.
struct SearchCondition {
    int32_t kind;
    int32_t a;
    int32_t b;
    char16_t text[64];  // zero-terminated
};
static_assert(sizeof(SearchCondition) == 140);

constexpr int kConditionCount = 25;

// Condition positions.
enum SearchConditionIndex : int {
    kCondFileName = 0,
    kCondFileType = 1,
    kCondWidth = 2,
    kCondHeight = 3,
    kCondLongSide = 4,
    kCondShape = 5,
    kCondFileSize = 6,
    kCondExif = 7,
    kCondDate = 8,
    kCondMaker = 9,
    kCondModel = 10,
    kCondColorSpace = 11,
    kCondMetering = 12,
    kCondFlash = 13,
    kCondIso = 14,
    kCondFNumber = 15,
    kCondExposure = 16,
    kCondLatitude = 23,
    kCondLongitude = 24,
};

// 4016 bytes as stored.
struct SearchConditionBlock {
    SearchCondition conditions[kConditionCount];
    char16_t tagWords[256];  // blank-separated, zero-terminated
    int32_t tagMode;         // 0 OR, other AND
};
static_assert(sizeof(SearchConditionBlock) == 4016);

// Nonzero when the condition holds for the value (and the text, for the
// positions that have one; text null elsewhere).
int MatchSearchCondition(const SearchCondition& condition, int64_t value, const std::u16string* text);
// Merges a nearer node's condition (source) into the accumulated one.
void MergeSearchCondition(SearchCondition& target, const SearchCondition& source);
// The 25 conditions in order; tag words and mode are not merged.
void MergeConditionBlock(SearchConditionBlock& target, const SearchConditionBlock& source);
// The merged block of a chain of nodes, nearest first.
void MergeNodeConditions(const std::vector<const SearchConditionBlock*>& nearestFirst, SearchConditionBlock& out);

// The values a record offers to the conditions.
struct SearchRecordValues {
    int64_t values[kConditionCount];
    std::u16string fileName;  // upper-cased title, at most 255 units
    std::u16string maker;
    std::u16string model;
};
void GetSearchRecordValues(const PhotoRecordView& record, SearchRecordValues& out);

// Every condition holds (in the order 0..21, 23, 24).
int MatchRecord(const PhotoRecordView& record, const SearchConditionBlock& block);
int MatchRecordValues(const SearchRecordValues& values, const SearchConditionBlock& block);

// The tag words of a node and of each enclosing user catalogue (nearest
// first; the chain ends at the first parent that is not a user catalogue).
struct TagLevel {
    std::u16string words;
    int32_t mode;
};
int MatchTags(std::u16string_view tagText, const std::vector<TagLevel>& levels);

// Condition text helpers.
void SetConditionText(SearchCondition& condition, std::u16string_view text);
std::u16string ConditionText(const SearchCondition& condition);
