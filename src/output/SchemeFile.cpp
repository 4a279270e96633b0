/*
 * Moves schemes between three forms: records in a file, SchemeStep lists in memory, and undo
 * history entries. Loading parses one record at a time into the caller's scheme, while saving
 * encodes the whole list first and hands it to a single atomic write. MakeTempScheme builds on
 * SchemeStepsFromHistory to give a scheme that needs no file. Reader and writer depend on the same
 * byte layout and length limit, so a change to one side has to be matched on the other.
 */
#include "output/SchemeFile.h"

#include "platform/File.h"
#include "platform/Utf.h"
#include "ui/UIResources.h"

#include <algorithm>
#include <new>

namespace {

uint32_t ReadU32Le(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void AppendU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Only '/' separates folders. A dot in first place is kept: "/a/look.bvscm" gives "look", while
// ".bvscm" stays whole.
std::u16string FileTitle(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u'/');
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace

int LoadAutomationScheme(const std::u16string& path, SchemeDefinition& scheme)
{
    const std::string utf8 = platform::ToUtf8(path);
    // A FIFO or a device would block the reader or never end: regular files
    // only.
    if (!platform::FileExists(utf8)) return 0;
    platform::CFile file;
    if (!file.Open(utf8, platform::CFile::kRead)) return 0;
    try {
        // One buffer of the largest accepted size serves every record, so the length check has to
        // come before the read into it.
        std::vector<uint8_t> record(kSchemeMaxRecord);
        for (;;) {
            uint32_t length = 0;
            if (!file.ReadU32(length)) break;
            if (length < 6 || length > kSchemeMaxRecord) break;
            if (!file.ReadExact(record.data(), length)) break;
            const uint16_t type = static_cast<uint16_t>(record[0] | record[1] << 8);
            const uint32_t p = ReadU32Le(record.data() + 2);
            // The subtraction cannot wrap because length is at least 6 here. With L = 10 a P of 4
            // fits, and a P of 5 ends the loop.
            if (p > length - 6) break;
            SchemeStep step;
            step.stepType = type;
            step.params.assign(record.begin() + 6, record.begin() + 6 + p);
            // Steps are appended to whatever the caller's scheme already holds; nothing here
            // empties it first.
            scheme.steps.push_back(std::move(step));
        }
        scheme.path = path;
        scheme.displayName = FileTitle(path);
    } catch (const std::bad_alloc&) {
        // The steps read so far stay, as after a bad record.
    }
    scheme.folderFlag = 0;
    return 1;
}

std::vector<uint8_t> EncodeSchemeRecords(const std::vector<SchemeStep>& steps)
{
    std::vector<uint8_t> out;
    for (const SchemeStep& step : steps) {
        const uint32_t p = static_cast<uint32_t>(step.params.size());
        // A step with 3 parameter bytes becomes L = 9, the type, P = 3 and the bytes, 13 bytes in
        // the file.
        AppendU32(out, p + 6);
        AppendU16(out, step.stepType);
        AppendU32(out, p);
        out.insert(out.end(), step.params.begin(), step.params.end());
    }
    return out;
}

int SaveAutomationScheme(const std::u16string& path, const std::vector<SchemeStep>& steps)
{
    for (const SchemeStep& step : steps) {
        // The reader refuses longer records; writing one would lose it and
        // every step after it.
        if (step.params.size() > kSchemeMaxRecord - 6) return 0;
    }
    try {
        // The whole encoding is built before the file is touched, so running out of memory here
        // leaves the old contents alone.
        const std::vector<uint8_t> bytes = EncodeSchemeRecords(steps);
        return platform::WriteFileAtomic(platform::ToUtf8(path), bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::vector<SchemeStep> SchemeStepsFromHistory(const std::vector<HistoryEntry>& entries)
{
    std::vector<SchemeStep> steps;
    steps.reserve(entries.size());
    for (const HistoryEntry& entry : entries) {
        SchemeStep step;
        step.stepType = entry.stepType;
        uint32_t p = entry.paramLength;
        // An entry whose separate block went missing has nothing to give.
        if (p > kHistoryInlineParams && entry.extraParams.size() < p) p = 0;
        const uint8_t* bytes = entry.Params();
        // The bytes are copied, so the step does not depend on the history entry afterwards.
        if (p > 0) step.params.assign(bytes, bytes + p);
        steps.push_back(std::move(step));
    }
    return steps;
}

std::unique_ptr<SchemeDefinition> MakeTempScheme(const std::vector<HistoryEntry>& entries)
{
    try {
        auto scheme = std::make_unique<SchemeDefinition>();
        scheme->steps = SchemeStepsFromHistory(entries);
        const char16_t* name = GetLocalString(u"tempscheme");
        scheme->displayName = name ? std::u16string(name) : std::u16string();
        if (scheme->displayName.size() > 256) scheme->displayName.resize(256);
        return scheme;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void ClearSchemeSteps(std::vector<SchemeStep>& steps) { steps.clear(); }

void DestroySchemeSteps(std::vector<SchemeStep>& steps)
{
    steps.clear();
    steps.shrink_to_fit();
}
