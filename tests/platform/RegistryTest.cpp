/*
 * Checks a small registry kept as text: typed values under a key and a name, written out in
 * sections and parsed back. The first tests stay in memory and cover awkward texts and damaged
 * lines. The others go through the read and write functions to the hive files, whose folders
 * follow from environment variables set in each test. Writes land in the current user's hive, and
 * threads that write at once must not lose each other's values.
 */
#include "platform/Registry.h"

#include "platform/File.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform;

TEST(RegistryStore, TextFormatRoundTripsTypesAndAwkwardTexts)
{
    CRegistryStore store;
    RegValue number;
    // The largest 32-bit value shows that numbers are written as unsigned decimals, 4294967295 and
    // not -1.
    number.dword = 0xFFFFFFFFu;
    RegValue text;
    text.type = RegValue::kText;
    // A bare quote, line break or backslash would upset a format of quoted texts on single lines,
    // so these must be escaped and restored. The last two characters take more than one byte in
    // UTF-8.
    text.text = u"C:\\quote\" new\nline\ttab \u00e9\u4e2d";
    store.Set(u"Software\\Marnaq\\Brevant\\Program", u"Animation", number);
    store.Set(u"Software\\Marnaq\\Brevant\\Program", u"Na\"me", text);
    store.Set(u"Software\\Marnaq\\Brevant", u"AllowUpgrade", RegValue{});
    const std::string serialized = store.Serialize();
    EXPECT_NE(serialized.find("[Software\\Marnaq\\Brevant\\Program]\n\"Animation\"=dword:4294967295\n"),
              std::string::npos)
        << serialized;

    CRegistryStore back;
    EXPECT_EQ(back.Parse(serialized), 0);
    const RegValue* n = back.Find(u"Software\\Marnaq\\Brevant\\Program", u"Animation");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, RegValue::kDword);
    EXPECT_EQ(n->dword, 0xFFFFFFFFu);
    const RegValue* t = back.Find(u"Software\\Marnaq\\Brevant\\Program", u"Na\"me");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type, RegValue::kText);
    EXPECT_EQ(t->text, text.text);
    EXPECT_NE(back.Find(u"Software\\Marnaq\\Brevant", u"AllowUpgrade"), nullptr);
    // Saving what was just parsed must give identical bytes, so the order of keys and the escaping
    // stay stable.
    EXPECT_EQ(back.Serialize(), serialized);
}

TEST(RegistryStore, DamagedLinesAreSkippedTheRestKept)
{
    CRegistryStore store;
    const int skipped = store.Parse(
        "\"orphan\"=dword:1\n"  // before any key
        "[K]\n"
        "\"a\"=dword:12\n"
        "\"b\"=dword:12x\n"
        "\"c\"=dword:99999999999\n"
        "\"d\"=text:\"open\n"
        "\"e\"=blob:00\n"
        "; comment\n"
        "  \"f\"=text:\"ok\"  \r\n"
        "[broken\n"
        "\"g\"=dword:1\n");
    // The seven are orphan, b, c, d, e, the broken header and g. A bad header also ends the key
    // before it, so g is dropped instead of landing in K; the comment line is not counted.
    EXPECT_EQ(skipped, 7);
    ASSERT_NE(store.Find(u"K", u"a"), nullptr);
    EXPECT_EQ(store.Find(u"K", u"a")->dword, 12u);
    ASSERT_NE(store.Find(u"K", u"f"), nullptr);
    // The blanks around the line and the carriage return at its end are not part of the value.
    EXPECT_EQ(store.Find(u"K", u"f")->text, u"ok");
    EXPECT_EQ(store.Find(u"K", u"b"), nullptr);
    EXPECT_EQ(store.Find(u"K", u"g"), nullptr);
}

TEST(Registry, HivesLiveInTheirFoldersAndWritesGoToTheUser)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    ScopedEnv home("BREVANT_HOME", dir.File("program"));
    EXPECT_EQ(HivePath(RegHive::kCurrentUser), dir.File("config/Brevant/registry.txt"));
    EXPECT_EQ(HivePath(RegHive::kLocalMachine), dir.File("program/registry.txt"));

    RegValue value;
    EXPECT_EQ(RegRead(RegHive::kCurrentUser, u"K", u"v", value), 0);  // no file yet
    value.dword = 7;
    ASSERT_EQ(RegWrite(u"K", u"v", value), 1);  // makes the folder
    RegValue back;
    bool keyFound = false;
    EXPECT_EQ(RegRead(RegHive::kCurrentUser, u"K", u"v", back, &keyFound), 1);
    EXPECT_EQ(back.dword, 7u);
    EXPECT_EQ(RegRead(RegHive::kCurrentUser, u"K", u"other", back, &keyFound), 0);
    // The flag tells a missing value from a missing key: K exists here without "other", while the
    // machine's hive below has no K at all.
    EXPECT_TRUE(keyFound);
    EXPECT_EQ(RegRead(RegHive::kLocalMachine, u"K", u"v", back, &keyFound), 0);
    EXPECT_FALSE(keyFound);

    // The user's hive is plain text a person can read and mend.
    std::string contents;
    ASSERT_EQ(ReadWholeFile(HivePath(RegHive::kCurrentUser), contents), 1);
    EXPECT_NE(contents.find("[K]\n\"v\"=dword:7\n"), std::string::npos);
}

TEST(Registry, ConcurrentWritersLoseNothing)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                RegValue v;
                v.dword = static_cast<uint32_t>(t * 100 + i);
                // Each thread has its own letter, so no name is written twice: thread 2 at step 3
                // stores 203 as "c3". All 40 values share one file, and a writer saving an
                // outdated copy of it would wipe out another's value.
                RegWrite(u"K", std::u16string(1, static_cast<char16_t>(u'a' + t)) + char16_t(u'0' + i), v);
            }
        });
    }
    for (std::thread& w : writers) w.join();
    std::string contents;
    ASSERT_EQ(ReadWholeFile(HivePath(RegHive::kCurrentUser), contents), 1);
    // A fresh store filled from the file makes the check depend on what reached the disk.
    CRegistryStore store;
    store.Parse(contents);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i) {
            const RegValue* v = store.Find(u"K", std::u16string(1, static_cast<char16_t>(u'a' + t)) + char16_t(u'0' + i));
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->dword, static_cast<uint32_t>(t * 100 + i));
        }
}
