/*
 * Checks that scheme files are written and read as a plain sequence of records: a 4-byte length L,
 * a 2-byte step type, a 4-byte parameter length P, then the parameters, all little-endian. The two
 * directions are tested apart: a Python reader parses what the saver wrote, and bytes put together
 * by hand are given to the loader. Damaged files still load, keeping the whole records before the
 * damage, while a path that is no regular file fails. The last test needs no file and turns
 * history entries into steps.
 */
#include "output/SchemeFile.h"

#include "platform/Utf.h"
#include "support/RunPython.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

std::u16string U16(const std::string& s) { return platform::ToUtf16(s); }

// Shifts the bytes out lowest first, whatever the byte order of the host: 65537 gives 01 00 01 00.
std::string Le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

std::string Le16(uint16_t v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

// L counts the type, P and the parameters but not itself, so it is P + 6 and the whole record
// takes P + 10 bytes. Record(4, "") is 06 00 00 00 04 00 00 00 00 00.
std::string Record(uint16_t type, const std::string& params)
{
    return Le32(static_cast<uint32_t>(params.size() + 6)) + Le16(type) +
           Le32(static_cast<uint32_t>(params.size())) + params;
}

SchemeStep Step(uint16_t type, std::vector<uint8_t> params)
{
    SchemeStep s;
    s.stepType = type;
    s.params = std::move(params);
    return s;
}

// An independent reader of the format, record by record.
constexpr const char* kPythonReader = R"(
import struct, sys
data = open(sys.stdin.read().strip(), 'rb').read()
pos = 0
while pos < len(data):
    L, t, P = struct.unpack_from('<IHI', data, pos)
    assert L == P + 6, (L, P)
    body = data[pos + 10: pos + 10 + P]
    assert len(body) == P
    print(t, P, body.hex())
    pos += 10 + P
print('end', pos)
)";

TEST(SchemeFile, WrittenRecordsReadByIndependentReader)
{
    TempDir dir;
    double sigma = 2.5;
    std::vector<uint8_t> blur(8);
    std::memcpy(blur.data(), &sigma, 8);
    std::vector<uint8_t> big(1030);
    // The product wraps at 256 (byte 37 is 259 - 256 = 3), so neighbouring bytes differ and a
    // shifted or cut copy would show.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    const std::vector<SchemeStep> steps = {Step(2, {}), Step(27, blur),
                                           Step(18, {12, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5, 6}),
                                           Step(22, big)};
    const std::string path = dir.File("four.bvscm");
    ASSERT_EQ(SaveAutomationScheme(U16(path), steps), 1);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Four 10-byte headers and 1050 parameter bytes make 1090.
    EXPECT_EQ(st.st_size, 4 * 10 + 0 + 8 + 12 + 1030);

    bool ok = false;
    const std::string out = RunPython(kPythonReader, path, ok);
    ASSERT_TRUE(ok) << out;
    // Has to match the text of Python's bytes.hex(): two lower-case digits for each byte, so 10
    // becomes 0a.
    auto hex = [](const std::vector<uint8_t>& v) {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (uint8_t b : v) {
            s += digits[b >> 4];
            s += digits[b & 15];
        }
        return s;
    };
    std::string expected;
    for (const SchemeStep& s : steps) {
        expected += std::to_string(s.stepType) + " " + std::to_string(s.params.size()) + " " +
                    hex(s.params) + "\n";
    }
    // The reader prints where it stopped; equality with the file size rules out stray bytes after
    // the last record.
    expected += "end " + std::to_string(st.st_size) + "\n";
    EXPECT_EQ(out, expected);

    SchemeDefinition back;
    ASSERT_EQ(LoadAutomationScheme(U16(path), back), 1);
    ASSERT_EQ(back.steps.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(back.steps[i].stepType, steps[i].stepType);
        EXPECT_EQ(back.steps[i].params, steps[i].params);
    }
    // The display name is the file name without folder and extension.
    EXPECT_EQ(back.displayName, u"four");
    EXPECT_EQ(back.path, U16(path));
    EXPECT_EQ(back.folderFlag, 0u);
}

TEST(SchemeFile, SaveRefusesRecordsTheReaderWouldDrop)
{
    TempDir dir;
    const std::string path = dir.File("s.bvscm");
    WriteBytes(path, Record(2, ""));
    // 65531 parameter bytes make L 65537, one above the limit of 65536. One such step refuses the
    // whole save, including the good step before it.
    const std::vector<SchemeStep> steps = {Step(2, {}), Step(22, std::vector<uint8_t>(65531))};
    EXPECT_EQ(SaveAutomationScheme(U16(path), steps), 0);
    SchemeDefinition kept;
    ASSERT_EQ(LoadAutomationScheme(U16(path), kept), 1);
    EXPECT_EQ(kept.steps.size(), 1u);  // the old file is untouched
    // The saver does not create missing folders.
    EXPECT_EQ(SaveAutomationScheme(U16(dir.File("missing/folder/s.bvscm")), {Step(2, {})}), 0);
}

TEST(SchemeFile, HostileFilesLoadOnlyWholeRecords)
{
    TempDir dir;
    const std::string one = Record(4, "");
    // The load itself returns 1 for each case; what differs is how many steps survive.
    struct Case {
        const char* name;
        std::string bytes;
        size_t steps;
    };
    // Some cases traced: the cut record has 15 of its 22 bytes; L = 8 leaves two bytes after type
    // and P, too few for P = 3; at the limit, 65536 is 6 + 65530. In the last case L = 10 covers
    // four bytes after P but P uses two, and the next record is found by L, so both records load.
    const Case cases[] = {
        {"empty file", "", 0},
        {"second record cut short", one + Record(18, std::string(12, 'x')).substr(0, 15), 1},
        {"length field cut short", one + "\x10\x00", 1},
        {"L below 6", one + Le32(5) + "abcde", 1},
        {"P beyond L", one + Le32(8) + Le16(18) + Le32(3) + "ab", 1},
        {"L beyond the limit", one + Le32(65537) + std::string(65537, 'a'), 1},
        {"L at the limit", Le32(65536) + Le16(22) + Le32(65530) + std::string(65530, 'c'), 1},
        {"P shorter than L: the rest is skipped", Le32(10) + Le16(5) + Le32(2) + "ab??" + one, 2},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("case.bvscm");
        WriteBytes(path, c.bytes);
        SchemeDefinition scheme;
        ASSERT_EQ(LoadAutomationScheme(U16(path), scheme), 1) << c.name;
        EXPECT_EQ(scheme.steps.size(), c.steps) << c.name;
    }
    SchemeDefinition scheme;
    EXPECT_EQ(LoadAutomationScheme(U16(dir.File("absent.bvscm")), scheme), 0);
    EXPECT_EQ(LoadAutomationScheme(U16(dir.Path()), scheme), 0);
    // A FIFO would block the reader until some writer came: refused unopened.
    const std::string fifo = dir.File("pipe.bvscm");
    // Nothing ever writes to this pipe, so a loader that opened it would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadAutomationScheme(U16(fifo), scheme), 0);
}

TEST(SchemeFile, StepsFromHistoryEntries)
{
    std::vector<HistoryEntry> entries(3);
    entries[0].stepType = 18;
    entries[0].paramLength = 1024;  // exactly the inline size: the inline bytes
    entries[0].params[0] = 12;
    entries[0].params[1023] = 99;
    entries[1].stepType = 22;
    // One byte more than the inline buffer holds, so the parameters are taken from extraParams.
    entries[1].paramLength = 1025;
    entries[1].extraParams.assign(1025, 7);
    entries[2].stepType = 2;
    const auto scheme = MakeTempScheme(entries);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->steps.size(), 3u);
    EXPECT_EQ(scheme->steps[0].params.size(), 1024u);
    EXPECT_EQ(scheme->steps[0].params[1023], 99);
    EXPECT_EQ(scheme->steps[1].params, std::vector<uint8_t>(1025, 7));
    EXPECT_TRUE(scheme->steps[2].params.empty());
    EXPECT_TRUE(scheme->path.empty());
    EXPECT_EQ(EncodeSchemeRecords(scheme->steps).size(), 3 * 10 + 1024 + 1025u);
    // Works on a copy because the call empties the vector it is given.
    std::vector<SchemeStep> steps = scheme->steps;
    DestroySchemeSteps(steps);
    EXPECT_TRUE(steps.empty());
}

}  // namespace
