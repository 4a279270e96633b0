// The writers behind the save dialogs, checked with independent tools:
// djpeg and identify for the JPEG encoding, exiftool for the metadata,
// Pillow for PNG alpha and size. Also the "Last Path" proposals and the
// naming rules of the batch conversion.
#include "output/SaveOperations.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/SaveLayerPng.h"
#include "app/Settings.h"
#include "core/BVDoc.h"
#include "core/ImageCodec.h"
#include "core/PhotoInfo.h"
#include "core/PhotoMetadata.h"
#include "core/ProjectFile.h"
#include "output/BatchDlg.h"
#include "output/JpegPresets.h"
#include "platform/File.h"
#include "platform/Utf.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Returns what the command wrote to standard output, without trailing line breaks. The exit status
// is dropped: a tool that is missing or fails usually shows up as an empty string, and a test that
// needs the status has to echo it.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::u16string U16(const std::string& s) { return platform::ToUtf16(s); }

// A photo with detail and a camera in its metadata.
std::string MakeCameraJpeg(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.File(name);
    Shell("convert -size 96x64 plasma:fractal -seed 3 -quality 80 '" + path + "' 2>/dev/null");
    // Without -overwrite_original exiftool keeps a backup next to the photo, which would upset the
    // tests that count files in the folder.
    Shell("exiftool -q -overwrite_original -Make=Probe -Model=P1 '-DateTimeOriginal=2021:05:06 07:08:09' '" + path +
          "'");
    return path;
}

// A 16-bit image of one colour and alpha.
void Fill(ImageBGRA16& image, int32_t w, int32_t h, Pixel16 colour)
{
    // An ASSERT leaves only this helper, not the test that called it. The buffer belongs to the
    // caller, who frees it with FreeImageBuffer.
    ASSERT_EQ(CreateImageBGRA16(image, w, h), 1);
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = colour;
}

class SaveOperationsTest : public ::testing::Test {
protected:
    // The folder is declared first because both variables below take their paths from it. It is
    // also destroyed last, after the environment has been restored.
    TempDir m_dir;
    // Settings are looked up below this folder, so the remembered save paths of the person running
    // the tests are neither read nor changed.
    ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.File("config")};
    ScopedEnv m_home{"BREVANT_HOME", m_dir.File("program")};
};

TEST_F(SaveOperationsTest, LastSavePathProposesKindFolderElseOwnFolder)
{
    // Without a source path there is no name to propose.
    EXPECT_EQ(GetLastSavePath(kLastSaveProject, u""), u"");
    // Nothing is remembered yet, so the photo's own folder is proposed. The extension is dropped
    // because the kind of save decides it.
    EXPECT_EQ(GetLastSavePath(kLastSaveProject, u"/photos/trip/IMG_1.JPG"), u"/photos/trip/IMG_1");
    // A whole file path is handed over, but only its folder matters later: old.bvdoc does not
    // appear in the next proposal.
    ASSERT_EQ(SetLastSavePath(kLastSaveProject, u"/work/projects/old.bvdoc"), 1);
    EXPECT_EQ(GetLastSavePath(kLastSaveProject, u"/photos/trip/IMG_1.JPG"), u"/work/projects/IMG_1");
    // Each kind keeps its own folder.
    EXPECT_EQ(GetLastSavePath(kLastSavePng, u"/photos/trip/IMG_1.JPG"), u"/photos/trip/IMG_1");
}

TEST_F(SaveOperationsTest, JpegTargetLeavesRoomForMetadataButNeverBelowOneKB)
{
    struct Case {
        int32_t targetKB;
        uint32_t allowance;
        int32_t expected;
    };
    // The allowance is in bytes and costs whole kilobytes, rounded up: 1000 bytes turn 200 into
    // 199, and 10240 turn it into 190. With a target of 2, 4000 bytes would lead below zero, so
    // the result is held at 1.
    for (const Case& c : {Case{200, 0, 200}, Case{200, 1000, 199}, Case{200, 10240, 190}, Case{2, 4000, 1},
                          Case{1, 0, 1}, Case{0, 0, 1}}) {
        EXPECT_EQ(JpegTargetAfterMetadata(c.targetKB, c.allowance), c.expected) << c.targetKB << " " << c.allowance;
    }
}

TEST_F(SaveOperationsTest, SaveBackWritesJpegQuality95WithoutSubsamplingAndKeepsMetadata)
{
    const std::string path = MakeCameraJpeg(m_dir, "IMG_1.jpg");
    CBVDoc doc;
    ASSERT_GE(doc.OpenImage(U16(path)), 1);
    PhotoInfo info;
    // The metadata must be read before the save, which replaces the very file it comes from.
    ASSERT_EQ(ReadPhotoInfo(info, path), 1);
    ASSERT_EQ(SaveDocumentBack(doc, &info), kSaveDone);

    // Sampling factors of 1x1 for all three components mean that colour is stored at full
    // resolution.
    EXPECT_EQ(Shell("identify -format '%Q %[jpeg:sampling-factor] %w %h' '" + path + "'"), "95 1x1,1x1,1x1 96 64");
    EXPECT_EQ(Shell("exiftool -s3 -Make -Model -DateTimeOriginal '" + path + "'"), "Probe\nP1\n2021:05:06 07:08:09");
    // djpeg reads the whole scan; nothing but the photo is left in the folder.
    EXPECT_EQ(Shell("djpeg -outfile /dev/null '" + path + "' 2>&1; echo $?"), "0");
    size_t files = 0;
    // The iterator does not descend, and only regular files count, so settings folders do not
    // matter. A temporary file left by the save would make the count 2.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(SaveOperationsTest, SaveBackRefusesRawAndUnknownTypesWithoutTouchingTheFile)
{
    for (const char* name : {"shot.nef", "notes.xyz"}) {
        const std::string path = m_dir.File(name);
        // The contents are no picture at all, so any write to the file is easy to notice.
        platform::WriteFileAtomic(path, "original", 8);
        CBVDoc doc;
        ImageBGRA16 pixels{};
        Fill(pixels, 4, 4, Pixel16{100, 200, 300, 65535});
        ASSERT_EQ(doc.AddLayerFromImage(pixels, u"layer", -1), 1);
        // The image is freed while the document is still in use, so the layer must hold pixels of
        // its own.
        FreeImageBuffer(pixels);
        // The path is set by hand because these contents could not be opened as an image. The
        // extension is what the save goes by.
        doc.SetPath(U16(path).c_str());
        EXPECT_EQ(SaveDocumentBack(doc, nullptr), kSaveFailed) << name;
        std::string contents;
        ASSERT_EQ(platform::ReadWholeFile(path, contents), 1);
        EXPECT_EQ(contents, "original") << name;
    }
}

TEST_F(SaveOperationsTest, LayerPngKeepsAlphaAndTheLayersOwnSize)
{
    CBVDoc doc;
    ImageBGRA16 base{}, small{};
    Fill(base, 40, 30, Pixel16{0, 0, 65535, 65535});
    // The order is blue, green, red, alpha, so this is half transparent blue. Alpha 32768 of 65535
    // becomes 128 of 255 in the file.
    Fill(small, 13, 7, Pixel16{65535, 0, 0, 32768});
    ASSERT_EQ(doc.AddLayerFromImage(base, u"base", -1), 1);
    ASSERT_EQ(doc.AddLayerFromImage(small, u"half", -1), 1);
    FreeImageBuffer(base);
    FreeImageBuffer(small);
    // Layer 1 is the small one. The picture must come out as 13 x 7, not with the 40 x 30 of the
    // base layer.
    doc.SetActiveLayer(1);
    doc.GetActiveLayer()->m_visible = 0;  // hidden layers save as well
    const std::string out = m_dir.File("layer.png");
    ASSERT_EQ(SaveActiveLayerPng(doc, U16(out)), kSaveDone);
    EXPECT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + out +
                    "'); print(im.mode, im.size, im.getpixel((6, 3)))\""),
              "RGBA (13, 7) (0, 0, 255, 128)");
    CBVDoc empty;
    // A document without layers gets its own result code, distinct from a failed write.
    EXPECT_EQ(SaveActiveLayerPng(empty, U16(m_dir.File("none.png"))), kSaveNoImage);
}

TEST_F(SaveOperationsTest, ProjectFileReopensIdentically)
{
    const std::string path = MakeCameraJpeg(m_dir, "IMG_2.jpg");
    CBVDoc doc;
    ASSERT_GE(doc.OpenImage(U16(path)), 1);
    ImageBGRA16 extra{};
    Fill(extra, 9, 5, Pixel16{1000, 2000, 3000, 40000});
    ASSERT_EQ(doc.AddLayerFromImage(extra, u"extra", -1), 1);
    FreeImageBuffer(extra);
    PhotoInfo info;
    ASSERT_EQ(ReadPhotoInfo(info, path), 1);
    const std::string project = m_dir.File("work.bvdoc");
    ASSERT_EQ(SaveProjectTo(U16(project), doc, &info), kSaveDone);

    CBVDoc back;
    PhotoInfo backInfo;
    // The adapter wraps backInfo, so loading the project through it fills the items compared
    // below.
    CPhotoInfoMetadata metadata(backInfo);
    ASSERT_EQ(LoadProjectFile(project, back, &metadata), 1);
    ASSERT_EQ(back.LayerCount(), 2);
    EXPECT_EQ(backInfo.items.size(), info.items.size());
    EXPECT_EQ(back.m_width, doc.m_width);
    for (int i = 0; i < 2; ++i) {
        const CBVLayer& a = *doc.GetLayer(i);
        const CBVLayer& b = *back.GetLayer(i);
        EXPECT_EQ(std::u16string(a.m_name), std::u16string(b.m_name));
        // Sizes are asserted before the pixel loop, which uses one index for both buffers and
        // takes its limit from the first.
        ASSERT_EQ(a.m_pixels.width, b.m_pixels.width);
        ASSERT_EQ(a.m_pixels.height, b.m_pixels.height);
        // Colours are packed into 12-bit luma and 10-bit chroma, alpha into 8 bits.
        int32_t worst = 0, alphaDiff = 0;
        for (int64_t k = 0; k < a.m_pixels.pixelCount; ++k) {
            const Pixel16 p = a.m_pixels.Pixels()[k], q = b.m_pixels.Pixels()[k];
            // The 16-bit values are promoted to int before the subtraction, so a negative
            // difference does not wrap.
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            alphaDiff = std::max(alphaDiff, std::abs(p.a - q.a));
        }
        // A difference of 512 is under one percent of the 16-bit range. For alpha, one 8-bit step
        // is 65535 / 255 = 257, so the limit below stays under a single step.
        EXPECT_LE(worst, 512) << i;
        EXPECT_LE(alphaDiff, 255) << i;
    }
    // The save does not create missing folders. It reports that the file cannot be created.
    EXPECT_EQ(SaveProjectTo(U16(m_dir.File("missing/folder/x.bvdoc")), doc, &info), kSaveCannotCreate);
}

TEST_F(SaveOperationsTest, PresetSaveMeetsItsTargetWithMetadataAndLeavesNoTemporary)
{
    const std::string path = MakeCameraJpeg(m_dir, "big.jpg");
    // The exclamation mark forces 640 x 480 although the source is 3 : 2. The larger picture makes
    // the target hard to meet: 12 KB for 307200 pixels is about 0.32 bits a pixel.
    Shell("convert '" + path + "' -resize 640x480! -quality 98 '" + path + "'");
    Shell("exiftool -q -overwrite_original -Make=Probe -Model=P1 '" + path + "'");
    CBVDoc doc;
    ASSERT_GE(doc.OpenImage(U16(path)), 1);
    PhotoInfo info;
    ASSERT_EQ(ReadPhotoInfo(info, path), 1);
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(FlattenDocumentTo8(doc, *image), 1);
    JpegOptimizeParams preset;
    preset.quality = 95;
    preset.metadataMode = 2;
    preset.targetMode = kJpegTargetQuality;
    preset.targetKB = 12;
    const std::string out = m_dir.File("out/small.jpg");
    // A folder of its own keeps the source photo out of the file count further down.
    std::filesystem::create_directories(m_dir.File("out"));
    ASSERT_EQ(SaveJpegWithPreset(*image, preset, &info, U16(out)), kSaveDone);
    // The room kept for the metadata is an estimate of the written block.
    EXPECT_LE(std::filesystem::file_size(out), 12u * 1024 + 512);
    EXPECT_EQ(Shell("exiftool -s3 -Make '" + out + "'"), "Probe");
    const std::string bare = m_dir.File("out/bare.jpg");
    // Without metadata nothing has to be estimated, so the file must stay within 12 * 1024 = 12288
    // bytes with no margin.
    preset.metadataMode = 0;
    ASSERT_EQ(SaveJpegWithPreset(*image, preset, &info, U16(bare)), kSaveDone);
    EXPECT_LE(std::filesystem::file_size(bare), 12u * 1024);
    EXPECT_EQ(Shell("exiftool -s3 -Make '" + bare + "'"), "");
    // With this file gone only small.jpg may remain, so a count of 1 shows that neither save left
    // a temporary file.
    std::filesystem::remove(bare);
    preset.metadataMode = 2;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.File("out")),
                            std::filesystem::directory_iterator()),
              1);
    // A target below the metadata allowance still saves (at 1 KB).
    preset.targetKB = 0;
    EXPECT_EQ(SaveJpegWithPreset(*image, preset, &info, U16(m_dir.File("out/tiny.jpg"))), kSaveDone);
}

TEST_F(SaveOperationsTest, OtherFormatsFollowTheExtensionAndRefuseUnknownOnes)
{
    CBVDoc doc;
    ImageBGRA16 pixels{};
    Fill(pixels, 8, 6, Pixel16{0, 65535, 0, 65535});
    ASSERT_EQ(doc.AddLayerFromImage(pixels, u"l", -1), 1);
    FreeImageBuffer(pixels);
    for (const char* name : {"a.bmp", "a.tif", "a.gif", "a.png"}) {
        const std::string out = m_dir.File(name);
        // No format is passed. The extension of the output path is the only thing that differs
        // between these saves.
        ASSERT_EQ(SaveDocumentOther(doc, U16(out)), kSaveDone) << name;
        EXPECT_EQ(Shell("identify -format '%w %h' '" + out + "'"), "8 6") << name;
    }
    EXPECT_EQ(SaveDocumentOther(doc, U16(m_dir.File("a.xyz"))), kSaveFailed);
}

TEST(BatchNaming, OutputNamesFollowTheRules)
{
    struct Case {
        const char* label;
        BatchNaming naming;
        const char16_t* source;
        int32_t index;
        const char16_t* expected;
        int32_t type;
    };
    // The arguments follow the order keep name, numbering, text, text as prefix, format. Each
    // naming starts with /out as its folder, and the two special cases below switch on one more
    // flag.
    auto naming = [](uint32_t keep, uint32_t number, const char16_t* text, int32_t prefix, int32_t format) {
        BatchNaming n;
        n.keepName = keep;
        n.numbering = number;
        n.text = text;
        n.prefix = prefix;
        n.format = format;
        n.folder = u"/out";
        return n;
    };
    // Overwriting keeps the source path and type: a.tif stays TIFF although PNG is chosen. A raw
    // source cannot be written back, so it falls back to the folder and format, giving /out/a.png.
    BatchNaming overwrite = naming(0, 0, u"", 0, kBatchPng);
    overwrite.overwriteSource = 1;
    BatchNaming ownFolder = naming(1, 1, u"", 0, kBatchBmp);
    ownFolder.sourceFolder = 1;
    // Parts are joined by dots as name, number, text, with the text moved to the front when prefix
    // is set. Numbers are padded to three digits, so 12 gives 012. The name is also used when no
    // number is asked for, even with keepName at 0, so a file always gets a name here. Slashes in
    // the text become underscores, which keeps the result inside the folder.
    const Case cases[] = {
        {"plain", naming(0, 0, u"", 0, kBatchJpeg), u"/p/IMG_1.png", 4, u"/out/IMG_1.jpg", kFileTypeJpeg},
        {"numbers only", naming(0, 1, u"", 0, kBatchJpeg), u"/p/IMG_1.png", 1, u"/out/001.jpg", kFileTypeJpeg},
        {"prefix and name", naming(1, 0, u"web", 1, kBatchJpeg), u"/p/IMG_1.png", 0, u"/out/web.IMG_1.jpg",
         kFileTypeJpeg},
        {"suffix", naming(0, 0, u"small", 0, kBatchPng), u"/p/IMG_1.jpg", 0, u"/out/IMG_1.small.png", kFileTypePng},
        {"all parts", naming(1, 1, u"s", 0, kBatchPng), u"/p/a.jpg", 12, u"/out/a.012.s.png", kFileTypePng},
        {"own folder", ownFolder, u"/p/q/a.jpg", 3, u"/p/q/a.003.bmp", kFileTypeBmp},
        {"overwrite", overwrite, u"/p/a.tif", 0, u"/p/a.tif", kFileTypeTiff},
        {"overwrite raw", overwrite, u"/p/a.nef", 0, u"/out/a.png", kFileTypePng},
        {"no folder escape", naming(0, 0, u"x/../../y", 0, kBatchJpeg), u"/p/a.jpg", 0, u"/out/a.x_.._.._y.jpg",
         kFileTypeJpeg},
    };
    for (const Case& c : cases) {
        // The type is an output of the call. Resetting it for each row keeps the value of the row
        // before from passing the check.
        int32_t type = 0;
        EXPECT_EQ(BatchOutputPath(c.naming, c.source, c.index, type), c.expected) << c.label;
        EXPECT_EQ(type, c.type) << c.label;
    }
}

}  // namespace
