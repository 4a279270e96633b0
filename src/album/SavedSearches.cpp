/*
 * Turns a forest of saved searches into a flat byte string and back, parents before their
 * children. Reading takes the whole file into memory and lets ReadNode recurse with one shared
 * position; the child counts alone tell where a subtree ends. Writing builds all bytes first, then
 * replaces the file in one call.
 */
#include "album/SavedSearches.h"

#include "core/StringEllipsis.h"
#include "platform/File.h"
#include "platform/Folders.h"

#include <algorithm>
#include <cstring>

namespace {

// Name 64, block 4016 and child count 2 bytes make 4082; the length word itself is not included,
// so a record takes 4084 bytes.
constexpr size_t kWrittenLength = 4082;
constexpr size_t kNameBytes = 64;
constexpr size_t kMinLength = 2 + kNameBytes;
constexpr size_t kMaxLength = 4096;

uint16_t U16At(const std::string& bytes, size_t offset)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) | (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

void PutU16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// One record and its subtree from bytes at pos; false at the end of the data.
// Nesting beyond the limit ends the data: what follows cannot be placed.
bool ReadNode(const std::string& bytes, size_t& pos, int depth, CatalogNode& node)
{
    // Moving to the end makes this call and all callers up the recursion stop. pos never passes
    // the size, so the subtractions below cannot wrap.
    if (depth > kMaxCatalogDepth) pos = bytes.size();
    if (bytes.size() - pos < 2) return false;
    const size_t length = U16At(bytes, pos);
    if (length < kMinLength || length > kMaxLength || bytes.size() - pos - 2 < length) return false;
    const size_t start = pos;  // the record's first byte (its length word)
    pos += 2 + length;
    char16_t name[32];
    std::memcpy(name, bytes.data() + start + 2, kNameBytes);
    size_t units = 0;
    while (units < 32 && name[units]) ++units;
    node.name.assign(name, units);
    std::memset(&node.block, 0, sizeof(node.block));
    // A shorter record fills only the front of the block; the zeroed rest reads as kCondOff. With
    // length 4096 the 14 surplus bytes are skipped.
    const size_t blockBytes = std::min(length - kMinLength, sizeof(SearchConditionBlock));
    std::memcpy(&node.block, bytes.data() + start + 2 + kNameBytes, blockBytes);
    // The child count is the last u16 the length covers.
    const size_t children = U16At(bytes, start + length);
    // The stored count is only an upper limit: the first unreadable child ends the loop, and the
    // children read so far are kept.
    for (size_t i = 0; i < children; ++i) {
        CatalogNode child;
        if (!ReadNode(bytes, pos, depth + 1, child)) break;
        node.children.push_back(std::move(child));
    }
    return true;
}

}  // namespace

std::string UserSearchTreePath()
{
    return platform::UserDataFolder() + "UserSearchTree.db";
}

int ReadCatalogTree(const std::string& path, std::vector<CatalogNode>& roots)
{
    roots.clear();
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes)) return 0;
    size_t pos = 0;
    for (;;) {
        CatalogNode node;
        if (!ReadNode(bytes, pos, 1, node)) break;
        roots.push_back(std::move(node));
    }
    return 1;
}

void AppendCatalogNode(std::string& out, const CatalogNode& node)
{
    PutU16(out, static_cast<uint16_t>(kWrittenLength));
    char16_t name[32] = {};
    CopyStringEllipsis(name, 32, node.name.c_str());
    out.append(reinterpret_cast<const char*>(name), kNameBytes);
    out.append(reinterpret_cast<const char*>(&node.block), sizeof(node.block));
    // The count and the loop below share the limit 65535, so the count always matches the child
    // records that follow.
    PutU16(out, static_cast<uint16_t>(std::min<size_t>(node.children.size(), 0xFFFF)));
    size_t written = 0;
    for (const CatalogNode& child : node.children) {
        if (written++ == 0xFFFF) break;
        AppendCatalogNode(out, child);
    }
}

int WriteCatalogTree(const std::string& path, const std::vector<CatalogNode>& roots)
{
    std::string out;
    for (const CatalogNode& node : roots) AppendCatalogNode(out, node);
    return platform::WriteFileAtomic(path, out.data(), out.size());
}
