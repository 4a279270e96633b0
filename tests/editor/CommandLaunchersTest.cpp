// Command launchers: the common pattern (a fresh dialog object each run, a
// missing layout shows nothing), and the precondition of free rotation and
// barrel correction answered through the message boxes.
#include "EditorTestKit.h"

#include "editor/CommandLaunchers.h"
#include "ui/DialogSprite.h"
#include "ui/MessageBox.h"

namespace {

// The window member is built before the constructor body runs, so it already exists when the
// resources are loaded and the first frame is drawn. The destructor body runs before the members
// go, so the program folder is emptied while the window still exists.
struct LaunchRig {
    LaunchRig()
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        rig.Frame();
        ResetKeyRepeatFilter();
    }
    ~LaunchRig() { SetProgramFolder(u""); }
    void Keys(std::initializer_list<uint32_t> keys)
    {
        // Each key is scripted as a press followed by its release. Tests call this before the code
        // that shows a box, because that call returns only once the box has been answered.
        for (uint32_t k : keys) {
            rig.host.ScriptKey(k, true);
            rig.host.ScriptKey(k, false);
        }
    }
    WindowRig rig{800, 600};
};

// Counts its lives; refuses to start, so DoModal returns at once.
class CCountingDlg : public CDialogSprite {
public:
    CCountingDlg() { ++made; }
    ~CCountingDlg() override { ++destroyed; }
    int32_t OnInitDialog() override { return 0; }
    int32_t value = 0;
    // The counters are static because LaunchDialog makes and destroys the objects itself, leaving
    // the test no instance to ask afterwards.
    static inline int made = 0;
    static inline int destroyed = 0;
};

}  // namespace

TEST(CommandLaunchers, EachRunBuildsAFreshDialogAndAMissingLayoutShowsNothing)
{
    LaunchRig r;
    // Static counts carry over between tests in one process, so the absolute numbers below need
    // this reset.
    CCountingDlg::made = CCountingDlg::destroyed = 0;
    std::vector<int> seen;
    const auto before = [&seen](CCountingDlg& d) { seen.push_back(d.value); };
    const auto after = [](CCountingDlg& d) { d.value = 7; };
    EXPECT_EQ(LaunchDialog<CCountingDlg>(kMessageBoxLayout, before, after), 0);
    EXPECT_EQ(LaunchDialog<CCountingDlg>(kMessageBoxLayout, before, after), 0);
    EXPECT_EQ(seen, (std::vector<int>{0, 0}));  // nothing survives a run
    EXPECT_EQ(CCountingDlg::made, 2);
    EXPECT_EQ(CCountingDlg::destroyed, 2);

    bool afterRan = false;
    // The empty first callback stands for no preparation. The dialog object is still built and
    // destroyed, which takes the count from 2 to 3, but the second callback is not run.
    EXPECT_EQ(LaunchDialog<CCountingDlg>(99999, {}, [&afterRan](CCountingDlg&) { afterRan = true; }), 0);
    EXPECT_FALSE(afterRan);
    EXPECT_EQ(CCountingDlg::destroyed, 3);
    EXPECT_EQ(r.rig.window->TopPopup(), nullptr);
}

TEST(CommandLaunchers, SingleLayerPreconditionRefusesOrAsks)
{
    struct Case {
        const char* name;
        int layers;
        bool selection;
        bool mask;
        std::initializer_list<uint32_t> keys;  // the answer to the box shown
        int32_t goesOn;
    } cases[] = {
        {"two layers: refused with a notice", 2, false, false, {platform::VK_RETURN}, 0},
        {"two layers with a selection: still only the notice", 2, true, false, {platform::VK_RETURN}, 0},
        {"a selection, answered No", 1, true, false, {'N'}, 0},
        {"a selection, answered Yes", 1, true, false, {'Y'}, 1},
        {"a named mask, answered Yes", 1, false, true, {'Y'}, 1},
        {"nothing to warn about", 1, false, false, {}, 1},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps keys left unused by one case from answering the box of the
        // next.
        LaunchRig r;
        CBVDoc doc;
        for (int i = 0; i < c.layers; ++i) AddLayer(doc, 40, 30, static_cast<uint32_t>(i + 1));
        if (c.selection) {
            ASSERT_EQ(CreateGray8(doc.m_selection, 40, 30), 1);
        }
        if (c.mask) doc.m_masks.push_back(std::make_unique<DocMask>());
        r.Keys(c.keys);
        EXPECT_EQ(CheckSingleLayerCommand(doc), c.goesOn) << c.name;
        EXPECT_EQ(r.rig.window->TopPopup(), nullptr) << c.name;
        // The check may only ask or refuse; the layers must be as many as before, whatever the
        // answer.
        EXPECT_EQ(doc.LayerCount(), c.layers) << c.name;
    }
}
