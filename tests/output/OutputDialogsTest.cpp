// The output dialogs on a headless window: a JPEG save that nothing can
// cancel half way and that counts only once its file exists, the scheme
// written from history steps, and every key, layout and skin picture the
// dialogs ask for being shipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/DialogTestRig.h"
#include "core/HistoryEntry.h"
#include "core/PhotoInfo.h"
#include "output/BatchDlg.h"
#include "output/JpgSaveDlg.h"
#include "output/MakeBatchDlg.h"
#include "output/OutputResourceKeys.h"
#include "output/SchemeFile.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "support/ResourceChecks.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/SliderSprite.h"
#include "ui/DialogLayout.h"
#include "ui/LocalFormat.h"
#include "ui/StringTable.h"

namespace {

// Opens the JPEG dialog on a 64 x 48 noise layer and lets its first computation finish, so each
// test starts from an idle dialog.
struct JpegDialogFixture : ::testing::Test {
    void SetUp() override
    {
        ScopedImage<ImageBGRA16> image;
        FillNoise(*image, 64, 48, 7);
        ASSERT_GE(doc.AddLayerFromImage(*image, u"layer", -1), 0);
        doc.SetActiveLayer(0);
        rig.document = &doc;
        dialog.m_jpegDocument = &doc;
        dialog.m_photoInfo = &info;
        ASSERT_EQ(dialog.CreateFromTemplate(kJpgSaveDlgLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
        // Both conditions are needed: before the first computation has begun, an idle dialog would
        // look the same as a finished one.
        rig.PumpUntil([&] { return dialog.m_computedOnce != 0 && !dialog.IsComputing(); });
    }

    // Members are built in this order and destroyed in reverse. The folder must exist before the
    // environment variable points into it, and the dialog must go before the document and photo
    // info it holds pointers to.
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
    DialogRig rig;
    CBVDoc doc;
    PhotoInfo info;
    CJpgSaveDlg dialog;
};

TEST_F(JpegDialogFixture, SaveLocksEveryControlAndClosesOnlyWithTheFileWritten)
{
    const std::string target = dir.File("out.jpg");
    // Replaces the file chooser; returning 1 accepts the path.
    dialog.askPath = [&](std::u16string_view, std::u16string& path) {
        path = platform::ToUtf16(dir.File("out"));  // the extension is added
        return 1;
    };
    // The argument 1 asks the dialog to close after the save, while 0 keeps it open. The call
    // returns with the save still under way, so the checks up to PumpUntil see the dialog in its
    // locked state.
    dialog.SaveJpeg(1);
    ASSERT_EQ(dialog.m_saving, 1);
    for (const DialogControlInfo& info : dialog.m_controls) {
        // Entries in the control list without a control object give null here and are skipped.
        if (CDialogControl* control = dialog.GetControl(info.controlId)) {
            EXPECT_EQ(control->m_enabled, 0) << info.controlId;
        }
    }
    // A slider or check change while the save runs neither restarts nor
    // cancels it, and Cancel does not end the dialog.
    dialog.OnMessage(SpriteMessage{nullptr, &dialog, kSmSliderMoved, kJpgQualitySlider, 0, 0});
    dialog.OnMessage(SpriteMessage{nullptr, &dialog, kSmCheckToggled, kJpgChromaCheck, 0, 0});
    EXPECT_EQ(dialog.m_restartPending, 0);
    dialog.OnCancel();
    // A result of 0 means the dialog is still open. It becomes 1 after a completed save and 2
    // after a cancel that is accepted.
    EXPECT_EQ(dialog.m_result, 0);
    rig.PumpUntil([&] { return dialog.m_result != 0; });
    EXPECT_EQ(dialog.m_result, 1);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(dialog.m_saving, 0);
    // Only the file is left: no temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("")), std::filesystem::directory_iterator()),
              2);  // out.jpg and config/
}

TEST_F(JpegDialogFixture, SaveCopyStaysOpenAndProposesTheSizeSuffixes)
{
    // A width limit of 32 halves the 64 x 48 layer to 32 x 24, which is where the expected name
    // suffix comes from. The fields are set directly, so UpdateData(0) has to follow them and
    // precede RequestCompute.
    dialog.m_resizeMode = kJpegResizeWidth;
    dialog.m_resizeLimit = 32;
    dialog.m_sizePolicy = kJpegTargetQuality;
    dialog.m_targetKB = 3;
    dialog.UpdateData(0);
    dialog.RequestCompute();
    // A computation can end with another one already requested, so the wait covers the pending
    // restart as well.
    rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending; });
    std::u16string proposed;
    dialog.askPath = [&](std::u16string_view initial, std::u16string& path) {
        proposed = initial;
        path = platform::ToUtf16(dir.File("copy.jpg"));
        return 1;
    };
    dialog.SaveJpeg(0);
    // The wait is on m_saving because m_result stays 0 when a copy is saved.
    rig.PumpUntil([&] { return dialog.m_saving == 0; });
    EXPECT_EQ(dialog.m_result, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.File("copy.jpg")));
    // Without a path the document is "untitled"; the resize and target show in the name.
    EXPECT_NE(proposed.find(u"-32x24"), std::u16string::npos) << platform::ToUtf8(proposed);
    EXPECT_NE(proposed.find(u"K"), std::u16string::npos) << platform::ToUtf8(proposed);
    // With the save over, Cancel works again and ends the dialog.
    dialog.OnCancel();
    EXPECT_EQ(dialog.m_result, 2);
}

// Runs a command and returns its standard output without trailing line ends, so it compares
// directly with a literal. The exit status is dropped: a tool that is missing or fails without
// printing gives an empty string, which then fails the comparison in the test.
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

// Sets up a batch of three sources: a 30 x 20 PNG, a text file named as a JPEG, and a 24 x 18 JPEG
// carrying a Make tag. The tests then choose format and naming and call Go.
struct BatchFixture : ::testing::Test {
    void SetUp() override
    {
        Shell("convert -size 30x20 xc:green '" + dir.File("a.png") + "'");
        Shell("convert -size 24x18 xc:navy -quality 90 '" + dir.File("c.jpg") + "'");
        Shell("exiftool -q -overwrite_original -Make=Probe '" + dir.File("c.jpg") + "'");
        std::ofstream(dir.File("broken.jpg")) << "not a photo";
        std::filesystem::create_directories(dir.File("out"));
        dialog.m_naming.folder = platform::ToUtf16(dir.File("out"));
        // The order fixes the indices used later: m_items[0] is the PNG, [1] the broken file and
        // [2] the JPEG.
        for (const char* name : {"a.png", "broken.jpg", "c.jpg"}) dialog.AddPath(platform::ToUtf16(dir.File(name)));
        // Collects the messages instead of showing them, so a test can count them and nothing
        // waits for an answer.
        dialog.messageBox = [this](std::u16string_view text, int32_t, int32_t) {
            messages.push_back(platform::ToUtf8(text));
            return 1;
        };
        ASSERT_EQ(dialog.CreateFromTemplate(kBatchLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
    }
    // OnOK only starts the batch; the photos are worked through while the rig pumps, until the
    // dialog has a result.
    void Go()
    {
        dialog.OnOK();
        rig.PumpUntil([&] { return dialog.m_result != 0; });
    }

    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
    DialogRig rig;
    CBatchDlg dialog;
    std::vector<std::string> messages;
};

TEST_F(BatchFixture, FailedPhotoIsMarkedAndTheOthersAreWritten)
{
    dialog.m_format = kBatchPng;
    dialog.m_numbering = 1;
    dialog.UpdateData(0);
    Go();
    // One failed photo does not fail the batch: the result is still 1, and a single message names
    // the file.
    EXPECT_EQ(dialog.m_result, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("broken.jpg"), std::string::npos) << messages[0];
    EXPECT_EQ(dialog.m_items[0].state, kBatchDone);
    EXPECT_EQ(dialog.m_items[1].state, kBatchFailed);
    EXPECT_EQ(dialog.m_items[2].state, kBatchDone);
    // A failed photo keeps its number. The broken file would have been 001, so the JPEG after it
    // is written as 002 and 001 stays absent.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/001.png")));
    // PNG: 8-bit RGB without alpha, the JPEG's metadata kept.
    EXPECT_EQ(Shell("identify -format '%w %h %z' '" + dir.File("out/000.png") + "'"), "30 20 8");
    // The image mode is read with a second tool because RGB there rules out an alpha channel,
    // which the depth alone does not show.
    EXPECT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" + dir.File("out/002.png") +
                    "').mode)\""),
              "RGB");
    EXPECT_EQ(Shell("exiftool -s3 -Make '" + dir.File("out/002.png") + "'"), "Probe");
}

TEST_F(BatchFixture, DefaultPresetWritesQuality95FullChromaWithMetadata)
{
    // The text goes in front of the kept name, joined by a dot: c.jpg becomes web.c.jpg.
    dialog.m_keepName = 1;
    dialog.m_nameText = u"web";
    dialog.m_position = 1;
    dialog.UpdateData(0);
    Go();
    EXPECT_EQ(dialog.m_result, 1);
    const std::string out = dir.File("out/web.c.jpg");
    // Sampling factors of 1x1 for all three components mean that chroma is stored at full
    // resolution.
    EXPECT_EQ(Shell("identify -format '%Q %[jpeg:sampling-factor] %w %h' '" + out + "'"), "95 1x1,1x1,1x1 24 18");
    EXPECT_EQ(Shell("exiftool -s3 -Make '" + out + "'"), "Probe");
    EXPECT_TRUE(std::filesystem::exists(dir.File("out/web.a.jpg")));
    // Three sources less the broken one leave two files. Hidden names are listed too, so a
    // leftover temporary would raise the count.
    EXPECT_EQ(Shell("ls -A '" + dir.File("out") + "' | wc -l"), "2");
}

TEST_F(BatchFixture, BmpIs24BitAndTheSourceFolderCanBeTheTarget)
{
    dialog.m_format = kBatchBmp;
    // This setting overrides the output folder given in SetUp, so the files are expected beside
    // their sources.
    dialog.m_sourceFolder = 1;
    dialog.UpdateData(0);
    Go();
    // 8 bits per channel here and three channels in the check below together make 24 bits per
    // pixel.
    EXPECT_EQ(Shell("identify -format '%[bit-depth] %[channels]' '" + dir.File("a.bmp") + "'"), "8 srgb");
    EXPECT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" + dir.File("c.bmp") +
                    "').mode)\""),
              "RGB");
}

TEST_F(JpegDialogFixture, AdjustToFileSizeFindsAQualityThatFits)
{
    // Answers the size prompt with 3, taken as kilobytes.
    dialog.askText = [](std::u16string_view, std::u16string_view, std::u16string& text, int32_t) {
        text = u"3";
        return 1;
    };
    dialog.AdjustToFileSize();
    rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending; });
    auto* quality = dynamic_cast<CSliderSprite*>(dialog.GetControl(kJpgQualitySlider));
    ASSERT_NE(quality, nullptr);
    // Noise compresses poorly, so reaching 3 KB has to pull the quality below 90.
    EXPECT_LT(quality->m_value, 90);
    // The room for the metadata (256 bytes without items) comes off the target.
    EXPECT_LE(dialog.m_optimiser.m_lastSize, 3 * 1024 - 256 + 512);
    EXPECT_GT(dialog.m_optimiser.m_lastSize, 0);
}

TEST_F(JpegDialogFixture, SavedPresetKeepsTheSettingsAndPickingItLeavesTheChecks)
{
    // These values are saved in the preset and read back from disk below, within the temporary
    // configuration folder.
    dialog.m_metadataMode = 0;
    dialog.m_sizePolicy = kJpegTargetQuality;
    dialog.m_targetKB = 40;
    dialog.m_chroma = 1;
    dialog.UpdateData(0);
    dialog.askText = [](std::u16string_view, std::u16string_view, std::u16string& text, int32_t) {
        text = u"Mail";
        return 1;
    };
    dialog.SavePreset();
    JpegPresetList stored;
    ASSERT_EQ(LoadJpegPresets(stored), 1);
    ASSERT_EQ(stored.presets.size(), 1u);
    EXPECT_EQ(stored.presets[0].params.targetKB, 40);
    EXPECT_EQ(stored.presets[0].params.metadataMode, 0);
    EXPECT_EQ(stored.presets[0].params.targetMode, kJpegTargetQuality);

    // Both values now differ from the saved ones, so picking the preset must bring back 40 for the
    // target while chroma stays 0 instead of returning to 1.
    dialog.m_chroma = 0;
    dialog.m_targetKB = 7;
    dialog.UpdateData(0);
    dialog.PickPreset(0);
    EXPECT_EQ(dialog.m_targetKB, 40);
    EXPECT_EQ(dialog.m_chroma, 0);  // chroma stays the user's
    EXPECT_EQ(dialog.m_presetName, u"Mail");
    // The delete button follows the selection: enabled once a preset is picked, disabled again
    // after it is deleted.
    EXPECT_EQ(dialog.GetControl(kJpgDeletePresetButton)->m_enabled, 1);
    rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending; });
    dialog.DeletePreset();
    // The same list object is loaded again; it must come back empty, without the entry from the
    // first load.
    ASSERT_EQ(LoadJpegPresets(stored), 1);
    EXPECT_TRUE(stored.presets.empty());
    EXPECT_EQ(dialog.GetControl(kJpgDeletePresetButton)->m_enabled, 0);
}

// Builds a history step in whichever form its length calls for: up to kHistoryInlineParams bytes
// go into the fixed array, longer parameters into extraParams. A writer has to pick the source by
// the same rule.
HistoryEntry Entry(uint16_t type, uint32_t length, uint8_t fill)
{
    HistoryEntry e;
    e.hasStep = 1;
    e.stepType = type;
    e.paramLength = length;
    if (length > kHistoryInlineParams) {
        e.extraParams.assign(length, fill);
    } else {
        std::fill_n(e.params, length, fill);
    }
    return e;
}

TEST(MakeScheme, FileHoldsEveryStepAndRefusesNestedSchemes)
{
    TempDir dir;
    CMakeBatchDlg dialog;
    // The lengths cover no parameters, a few, a large inline block of 1024 bytes, and 1500 bytes
    // that no longer fit inline.
    dialog.m_entries = {Entry(4, 0, 0), Entry(12, 40, 1), Entry(22, 1024, 2), Entry(23, 1500, 3)};
    const std::string path = dir.File("steps.bvscm");
    ASSERT_EQ(dialog.WriteScheme(platform::ToUtf16(path)), 1);
    // Each step takes 10 bytes ahead of its parameters, so the file is 40 + 0 + 40 + 1024 + 1500 =
    // 2604 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 4u * 10 + 0 + 40 + 1024 + 1500);
    SchemeDefinition back;
    ASSERT_EQ(LoadAutomationScheme(platform::ToUtf16(path), back), 1);
    ASSERT_EQ(back.steps.size(), 4u);
    EXPECT_EQ(back.steps[2].params, std::vector<uint8_t>(1024, 2));  // the inline bytes
    EXPECT_EQ(back.steps[3].params, std::vector<uint8_t>(1500, 3));  // the heap copy

    // The four valid steps stay in the list, so this shows that one scheme step refuses the whole
    // write and leaves no partial file.
    dialog.m_entries.push_back(Entry(kStepTypeScheme, 8, 0));
    const std::string nested = dir.File("nested.bvscm");
    EXPECT_EQ(dialog.WriteScheme(platform::ToUtf16(nested)), 0);
    EXPECT_FALSE(std::filesystem::exists(nested));
}

TEST(OutputResources, EveryKeyLayoutAndPictureIsShipped)
{
    ExpectStringKeysShipped(kOutputStringKeys);
    ExpectSkinImagesShipped(kOutputSkinImages);
    ExpectDialogLayoutsShipped(kOutputLayouts);
}

}  // namespace
