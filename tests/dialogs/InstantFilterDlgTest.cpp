// The instant filter dialog on a fixture scheme folder: what is listed and in
// which order, browsing into a folder and back, thumbnails (a scheme that
// fails its check keeps the unknown picture and never runs), OK waiting for
// a choice, and the step it records: named by the scheme, its path as
// parameters.
#include <gtest/gtest.h>

#include <filesystem>

#include "algorithms/BrightnessContrast.h"
#include "algorithms/Descreen.h"
#include "app/DialogTestRig.h"
#include "core/HistoryStore.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/InstantFilterDlg.h"
#include "platform/Utf.h"
#include "support/TempDir.h"

namespace {

// Small scheme files are written into a temporary folder, the dialog is opened on it, and list,
// thumbnails, layer and history are checked. A scheme is built from steps that pair a type with
// the raw bytes of a parameter block. List messages are sent by hand with an entry's index, and
// the same index addresses the dialog's entries and its list items, so the expected order decides
// which scheme a test picks. Choosing a usable scheme changes the layer while the dialog is open;
// OK then records the step.
template <class Block>
SchemeStep StepOf(uint16_t type, const Block& block)
{
    SchemeStep s;
    s.stepType = type;
    // The byte vector needs its full size before the copy, since memcpy does not grow it. Copying
    // raw bytes suits plain blocks without owned memory.
    s.params.resize(sizeof block);
    std::memcpy(s.params.data(), &block, sizeof block);
    return s;
}

struct InstantFixture : ::testing::Test {
    void SetUp() override
    {
        ScopedImage<ImageBGRA16> image;
        FillNoise(*image, 60, 40, 5);
        for (int64_t i = 0; i < image->pixelCount; ++i) image->Pixels()[i].a = 65535;
        // A fatal assertion inside the helper leaves just the helper; this wrapper makes SetUp
        // stop as well, so the files are not written for a half-loaded document.
        ASSERT_NO_FATAL_FAILURE(LoadDialogDocument(*image, doc, original, store, dir, rig));
        // The closing slash is needed because file and folder names are appended directly.
        root = dir.File("Schemes") + "/";
        namespace fs = std::filesystem;
        // The folders must exist before schemes are saved into them; creating them also creates
        // the root. The folder sub stays empty.
        for (const char* sub : {"Zed", "sub", ".hidden"}) fs::create_directories(root + sub);
        const BrightnessContrastParams brighter{12, 0, 40, 0};
        const DescreenParams forged{16, 0, 7, 50, 1};
        Save("b.bvscm", {StepOf(kStepBrightnessContrast, brighter)});
        // The names test the listing rules: an upper-case extension counts as a scheme, while
        // notes.txt has scheme content and must stay out for its extension, as must the folder
        // that begins with a dot. Saving b before A keeps creation order from passing as sorted
        // order.
        Save("A.BVSCM", {StepOf(kStepBrightnessContrast, brighter)});
        Save("broken.bvscm", {StepOf(kStepDescreen, forged)});
        Save("notes.txt", {StepOf(kStepBrightnessContrast, brighter)});
        Save("Zed/inner.bvscm", {StepOf(kStepBrightnessContrast, brighter)});
        Save(".hidden/secret.bvscm", {StepOf(kStepBrightnessContrast, brighter)});
    }
    void TearDown() override { FreeImageBuffer(original); }
    void Save(const std::string& name, const std::vector<SchemeStep>& steps)
    {
        ASSERT_EQ(SaveAutomationScheme(platform::ToUtf16(root + name), steps), 1);
    }
    void Open(CInstantFilterDlg& dialog, const std::string& folder)
    {
        // The root is set before OnInitDialog, because the list is expected to be filled as soon
        // as that call returns.
        dialog.m_rootFolder = platform::ToUtf16(folder);
        ASSERT_EQ(dialog.CreateFromTemplate(kInstantFilterLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
    }
    void Settle(CAlgorithmDialog& dialog)
    {
        rig.rig.host.PumpPending();
        rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending; });
    }
    // Joins the names with a space after each one, so the expected strings end in a space. The
    // names come from the dialog's entries and not from the list control.
    static std::string Names(const CInstantFilterDlg& dialog)
    {
        std::string names;
        for (const auto& e : dialog.m_entries) names += platform::ToUtf8(e.scheme->displayName) + " ";
        return names;
    }
    // Delivers the notification alone and does not move the list's selection; tests that choose a
    // scheme call SelectItem first.
    static void Send(CInstantFilterDlg& dialog, int32_t code, int32_t index)
    {
        SpriteMessage m{};
        m.code = code;
        m.p1 = index;
        m.sender = &dialog.m_list;
        dialog.OnMessage(m);
    }
    // The sizes are compared before the bytes, so memcmp cannot read past the smaller picture. A
    // missing item counts as not showing the picture.
    static bool Shows(const CListItem* item, const ImageBGRA8& picture)
    {
        return item != nullptr && item->image.byteSize == picture.byteSize &&
               std::memcmp(item->image.data, picture.data, static_cast<size_t>(picture.byteSize)) == 0;
    }

    DialogRig rig;
    TempDir dir;
    CBVDoc doc;
    HistoryStore store;
    ImageBGRA16 original{};
    std::string root;
};

TEST_F(InstantFixture, ListsFoldersThenSchemesAndBrowsesNoHigherThanTheRoot)
{
    CInstantFilterDlg dialog;
    Open(dialog, root);
    // Folders come first, each group sorted without regard to case: a plain byte order would put
    // Zed before sub.
    EXPECT_EQ(Names(dialog), "sub Zed A b broken ");
    EXPECT_EQ(dialog.m_list.ItemCount(), 5);
    EXPECT_EQ(dialog.m_preview.width, 200);
    // The 60 by 40 layer is fitted to a width of 200: 40 * 200 / 60 is 133.3, kept as 133.
    EXPECT_EQ(dialog.m_preview.height, 133);
    // Thumbnails: the schemes that ran show their result; the forged one keeps
    // the unknown picture and is never usable.
    EXPECT_TRUE(Shows(dialog.m_list.GetItem(0), dialog.m_folderPicture));
    EXPECT_FALSE(Shows(dialog.m_list.GetItem(2), dialog.m_unknownPicture));
    // A missing item would pass the check above as well, so the thumbnail's width is tested too.
    EXPECT_EQ(dialog.m_list.GetItem(2)->image.width, 200);
    EXPECT_TRUE(Shows(dialog.m_list.GetItem(4), dialog.m_unknownPicture));
    EXPECT_FALSE(dialog.m_entries[4].usable);

    Send(dialog, kSmListActivated, 1);
    // Below the root the list starts with an entry leading back, whose path is the root here. The
    // root's own list has no such entry, which is what keeps browsing from going higher.
    EXPECT_EQ(Names(dialog), ".. inner ");
    EXPECT_EQ(platform::ToUtf8(dialog.m_entries[0].scheme->path), root);
    Send(dialog, kSmListActivated, 0);
    EXPECT_EQ(Names(dialog), "sub Zed A b broken ");
    // The last folder is cut off and the closing slash kept; a first-level folder gives the bare
    // slash.
    EXPECT_EQ(CInstantFilterDlg::ParentFolder(u"/a/b/c/"), u"/a/b/");
    EXPECT_EQ(CInstantFilterDlg::ParentFolder(u"/a/"), u"/");

    // A folder that has gone keeps the list.
    std::filesystem::remove_all(root + "sub");
    // Index 0 is still sub, although it is gone from the disk. The failed listing must not clear
    // the entries, or the user would be left with nothing to choose.
    Send(dialog, kSmListActivated, 0);
    EXPECT_EQ(Names(dialog), "sub Zed A b broken ");
    dialog.OnCancel();
}

TEST_F(InstantFixture, OkWaitsForASchemeAndRecordsItsNameAndPath)
{
    CInstantFilterDlg dialog;
    Open(dialog, root);
    // Nothing has been chosen yet, so OK returns 0 and the dialog stays.
    EXPECT_EQ(dialog.OnOK(), 0);
    // The forged scheme is never run on the layer.
    dialog.m_list.SelectItem(4, 3);
    Send(dialog, kSmListSelection, 4);
    Settle(dialog);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
    // Selecting an entry is not enough: OK is refused again because the chosen scheme is not
    // usable.
    EXPECT_EQ(dialog.OnOK(), 0);

    dialog.m_list.SelectItem(3, 3);
    Send(dialog, kSmListSelection, 3);
    Settle(dialog);
    // Index 3 is b. The layer changes before OK, so the selection alone runs the scheme as a
    // preview.
    EXPECT_FALSE(SamePixels(*doc.GetCurrentLayerImage(), original));
    ASSERT_EQ(dialog.OnOK(), 1);
    const HistoryEntry& e = store.m_entries.back();
    EXPECT_EQ(std::u16string(e.name), u"b");
    EXPECT_EQ(e.hasStep, 1);
    EXPECT_EQ(e.stepType, kStepApplyScheme);
    const std::u16string path = platform::ToUtf16(root + "b.bvscm");
    // The path is stored as UTF-16 with its terminating zero: a path of 10 units takes (10 + 1) *
    // 2 = 22 bytes. The comparison below covers the terminator too, as c_str supplies one.
    ASSERT_EQ(e.paramLength, (path.size() + 1) * 2);
    EXPECT_EQ(std::memcmp(e.Params(), path.c_str(), e.paramLength), 0);
}

TEST_F(InstantFixture, AnEmptyFolderGivesAnEmptyListThatCanOnlyBeCancelled)
{
    const std::string empty = dir.File("Empty") + "/";
    std::filesystem::create_directories(empty);
    CInstantFilterDlg dialog;
    // Opening must succeed even with nothing to list; the asserts in Open check that.
    Open(dialog, empty);
    EXPECT_EQ(dialog.m_list.ItemCount(), 0);
    EXPECT_EQ(dialog.OnOK(), 0);
    dialog.OnCancel();
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
}

}  // namespace
