// The album's search as a user meets it: the album menu switches to the
// search pane, which (with no scan folder yet) explains itself and opens the
// scope dialog; checking the home folder there and pressing OK writes
// config.dat and scans; the search tree then offers the photos' years and
// tags, a node lists its photos, a hit opens in the preview, and a photo
// dropped on a tag node is tagged. A catalogue made in the catalogue dialog
// (a name and a tag) is listed again after a restart and finds its photo.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fstream>
#include <iterator>
#include "core/ImageCodec.h"
#include "core/JpegCodec.h"
#include "core/PhotoMetadata.h"
#include "core/PixelBuffers.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"

namespace {

void WriteDatedJpeg(const std::string& path, Pixel8 colour, const char* date, const char* keyword)
{
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(CreateImageBGRA8(*image, 300, 200), 1);
    std::fill(image->Pixels(), image->Pixels() + image->pixelCount, colour);
    ASSERT_EQ(SaveImageAsJpeg(*image, path, nullptr, 90), 1);
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -DateTimeOriginal='" + std::string(date) + "' '" + path +
                           "' >/dev/null 2>&1")
                              .c_str()),
              0);
    if (keyword != nullptr) {
        PhotoInfo info;
        ASSERT_EQ(AddPhotoKeyword(path, info, platform::ToUtf16(keyword)), 1);
    }
}

// Pixels of the frame where the colour's strong channel (red 2, green 1) is
// above 120 and the other two below 60: the photo, also when the list draws
// it dimmed.
int64_t CountTinted(const std::string& png, int channel)
{
    std::vector<uint8_t> px;
    int32_t w = 0, h = 0;
    if (!platform::ReadFramePng(png, px, w, h)) return -1;
    int64_t n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        bool tinted = px[i + static_cast<size_t>(channel)] > 120;
        for (int c = 0; c < 3; ++c)
            if (c != channel) tinted = tinted && px[i + static_cast<size_t>(c)] < 60;
        n += tinted;
    }
    return n;
}

// The scan folders of config.dat: u8 version, u16 favourite count, 2624-byte
// favourites, u16 folder length and its units, u16 scan-folder count, then
// paths of 1024 UTF-16 units.
std::vector<std::u16string> ScanFolders(const std::string& configDat)
{
    std::ifstream in(configDat, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return at + 2 <= b.size() ? size_t(uint8_t(b[at])) | size_t(uint8_t(b[at + 1])) << 8 : 0; };
    size_t at = 1;
    at += 2 + u16(at) * 2624;
    at += 2 + u16(at) * 2;
    const size_t count = u16(at);
    at += 2;
    std::vector<std::u16string> out;
    for (size_t i = 0; i < count && at + 2048 <= b.size(); ++i, at += 2048) {
        std::u16string path;
        for (size_t k = 0; k < 1024 && u16(at + 2 * k) != 0; ++k) path.push_back(static_cast<char16_t>(u16(at + 2 * k)));
        out.push_back(path);
    }
    return out;
}

// The program has not ended (a failed script step ends it at once).
bool Running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace

TEST(ProgramAlbum, SearchByYearAndTagAfterChoosingTheScanFolder)
{
    ProgramRun run;
    const std::string home = run.Root() + "/home";
    std::filesystem::create_directories(home + "/Pictures/Trip");
    const Pixel8 red{0, 0, 230, 255}, green{0, 230, 0, 255};
    WriteDatedJpeg(home + "/Pictures/Trip/harbour.jpg", red, "2008:12:24 10:00:00", "harbour");
    WriteDatedJpeg(home + "/Pictures/Trip/forest.jpg", green, "2009:01:02 10:00:00", nullptr);

    int pauses = 0;
    auto pause = [&pauses] {
        ++pauses;
        return "signal s" + std::to_string(pauses) + "\nawait g" + std::to_string(pauses) + " 30000\n";
    };
    std::string script = "wait 1500\n";
    script += pause() + "move 347 91\nwait 300\nclick 347 91\n";  // the album menu
    script += pause() + "dump menu.png\nclick 380 370\n"           // "Search photos"
                        "box Firsttimesearching OK\n"
                        "dialog \"Search scope\"\n";
    script += pause() + "dump scope.png\nclick 560 264\n";  // the home folder's row: checked
    script += pause() + "dump checked.png\npress OK\n";
    // The scan runs in real time; the test answers once it has saved.
    script += pause() + "wait 500\ndump tree.png\nclick 90 140\n";  // the year 2008
    script += pause() + "dump year.png\nclick 90 220\n";            // the tag "harbour"
    script += pause() + "dump tag.png\n"
                        "drop 90 220 dropped.jpg\n"  // on the tag node (under the row's tip): tagged
                        "wait 500\ncheck tabs 1\n"
                        "dblclick 368 170\n";  // the first hit: the preview
    script += pause() + "dump preview.png\nkey Escape\nwait 500\n"
                        "click 90 241\nwait 300\n"  // "My catalogs"
                        "click 37 93\n"                // new catalogue
                        "dialog Catalog\n";
    script += pause() + "dump catalog.png\n"
                        "click 690 152\ntext \"Harbour\"\n"          // the name
                        "click 700 440\nwait 300\ntext \"harbour\"\n"  // the tags row
                        "key Enter\nwait 300\ndump conditions.png\npress 1\n"
                        "wait 500\ndump catalogs.png\nquit\n";
    WriteDatedJpeg(run.Out("dropped.jpg"), green, "2010:05:01 10:00:00", nullptr);
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    const std::string catalogue = run.Root() + "/config/Brevant/PhotoScan.db";
    for (int k = 1; k <= pauses; ++k) {
        const std::string signal = run.Out("s" + std::to_string(k));
        for (int i = 0; i < 600 && !std::filesystem::exists(signal) && Running(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!Running(pid)) break;
        if (k == 5) {
            for (int i = 0; i < 600 && !std::filesystem::exists(catalogue); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        WriteBytes(run.Out("g" + std::to_string(k)), "");
    }
    const ProgramResult r = run.Wait(pid);
    EXPECT_EQ(r.exitCode, 0) << r.errors;

    // After a restart the catalogue is listed again and finds the photo.
    std::string again = "wait 1500\nsignal r0\nawait q0 30000\n"
                        "move 347 91\nwait 300\nclick 347 91\nsignal r1\nawait q1 30000\nclick 380 370\n"
                        "signal r2\nawait q2 30000\n"
                        "dump restarted.png\nclick 90 261\nsignal r3\nawait q3 30000\n"  // the catalogue
                        "dump catalogue-hits.png\nquit\n";
    const pid_t second = run.Start(again, {}, {}, "again");
    ASSERT_GT(second, 0);
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 600 && !std::filesystem::exists(run.Out("r" + std::to_string(k))) && Running(second); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        WriteBytes(run.Out("q" + std::to_string(k)), "");
    }
    const ProgramResult r2 = run.Wait(second, 60000, "again");
    EXPECT_EQ(r2.exitCode, 0) << r2.errors;

    // The home folder is the one scan folder in config.dat.
    const std::vector<std::u16string> folders = ScanFolders(run.ConfigDat());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0], platform::ToUtf16(home));
    EXPECT_TRUE(std::filesystem::exists(catalogue));

    // 2008 lists the red photo only; the tag lists it too; it opens large.
    // The dropped photo carries the tag where the program keeps keywords.
    std::string keywords;
    if (FILE* pipe = popen(("exiftool -s3 -u -Exif_0xcf61 '" + run.Out("dropped.jpg") + "'").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) keywords += buffer;
        pclose(pipe);
    }
    EXPECT_EQ(keywords, "harbour\n");

    constexpr int kRed = 2, kGreen = 1;
    EXPECT_GT(CountTinted(run.Out("year.png"), kRed), 5000);
    EXPECT_LT(CountTinted(run.Out("year.png"), kGreen), 100);
    EXPECT_GT(CountTinted(run.Out("tag.png"), kRed), 5000);
    EXPECT_LT(CountTinted(run.Out("tag.png"), kGreen), 100);
    EXPECT_GT(CountTinted(run.Out("preview.png"), kRed), 50000);
    EXPECT_GT(CountTinted(run.Out("catalogue-hits.png"), kRed), 5000);
}
