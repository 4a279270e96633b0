// The adjust strip: its buttons by edition and host hand-off, a click that
// deselects the tool before the menu opens at the button's top-right corner,
// a chosen item reaching the page as command 11, and the skins it cannot do
// without.
#include "editor/AdjustPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Menus.h"
#include "support/TempDir.h"
#include "ui/SMenu.h"
#include "ui/SpriteTestKit.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace fs = std::filesystem;

namespace {

// Records the order of events for the click test. SelectNoTool samples TopPopup at the moment it
// is called, because once the click is over a menu is open whichever came first. The document and
// the history stay null throughout, so these tests run the strip without either.
class CStripOwner : public IAdjustStripOwner {
public:
    explicit CStripOwner(CRenderWindow& window) : m_window(window) {}
    CMessageSprite* MenuOwner() override { return page; }
    const CBVDoc* StripDocument() override { return nullptr; }
    const HistoryStore* StripHistory() override { return nullptr; }
    bool IsHostHandOffPage() override { return handOff; }
    void SelectNoTool() override
    {
        ++deselects;
        menuOpenAtDeselect = m_window.TopPopup() != nullptr;
    }

    CProbeSprite* page = nullptr;
    bool handOff = false;
    int deselects = 0;
    bool menuOpenAtDeselect = false;

private:
    CRenderWindow& m_window;
};

struct StripRig {
    explicit StripRig(const std::string& programFolder = BREVANT_SOURCE_DIR "/resources/")
        : rig(800, 700), owner(*rig.window)
    {
        // The folder comes first because the resources are loaded from it, and its path ends in a
        // slash. LoadUIResources must return 1 even for a folder that lacks one skin, so in
        // MissingSkinFailsTheStrip the failure has to come from Create.
        SetProgramFolder(platform::ToUtf16(programFolder));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        SetMenuAnimationEnabled(false);
        owner.page = rig.Probe(0, 0, 800, 700);
    }
    ~StripRig()
    {
        SetMenuAnimationEnabled(true);
        // The page lists the strip by raw pointer while the unique_ptr owns it, so the entry is
        // erased before the strip is destroyed; otherwise the page would keep a dangling child.
        // After a failed Create the strip was never added and the erase removes nothing.
        if (strip) {
            auto& children = owner.page->m_children;
            children.erase(std::remove(children.begin(), children.end(), strip.get()), children.end());
            strip->Release(1);
            strip.reset();
        }
        SetProgramFolder(u"");
    }
    // Returns what Create returned. On 0 the strip object still exists but is not a child of the
    // page and has no rectangle, so callers must assert 1 before they read the panel.
    int32_t Make(int32_t edition, bool handOff)
    {
        owner.handOff = handOff;
        strip = std::make_unique<CSAdjustPage>();
        strip->SetOwner(&owner);
        strip->SetEditionFlag(edition);
        const int32_t made = strip->Create(owner.page, rig.window.get(), 2, 0, 0, 100, 100, 2);
        if (made) {
            owner.page->AddChild(strip.get());
            strip->SetRect(0, 0, 180, 650);
            rig.Frame();
        }
        return made;
    }
    // Lists the panel's items in order as "id:top-bottom" with spaces between, so one string
    // comparison covers ids, order and vertical extents.
    std::string Buttons() const
    {
        std::string out;
        for (int32_t i = 0; i < strip->Panel().ItemCount(); ++i) {
            const PanelItem* it = strip->Panel().ItemAt(i);
            out += (out.empty() ? "" : " ") + std::to_string(it->id) + ":" + std::to_string(it->top) + "-" +
                   std::to_string(it->bottom);
        }
        return out;
    }

    WindowRig rig;
    CStripOwner owner;
    std::unique_ptr<CSAdjustPage> strip;
};

}  // namespace

TEST(AdjustStrip, ButtonsFollowTheEditionAndTheHostHandOff)
{
    // Item 1001 is 40 high and the others 100, stacked without gaps: 0-40, then 40-140, and so on.
    // The edition only moves item 26, from last place to directly below 1001. The hand-off drops
    // 1001, 1 and 26, after which the edition makes no difference.
    struct Row {
        const char* name;
        int32_t edition;
        bool handOff;
        const char* buttons;
    } rows[] = {
        {"Brevant", 0, false, "1001:0-40 1:40-140 2:140-240 3:240-340 4:340-440 26:440-540"},
        {"Korvel", 1, false, "1001:0-40 26:40-140 1:140-240 2:240-340 3:340-440 4:440-540"},
        {"host hand-off", 0, true, "2:0-100 3:100-200 4:200-300"},
        {"host hand-off, Korvel", 1, true, "2:0-100 3:100-200 4:200-300"},
    };
    for (const Row& row : rows) {
        StripRig r;
        ASSERT_EQ(r.Make(row.edition, row.handOff), 1) << row.name;
        EXPECT_EQ(r.Buttons(), row.buttons) << row.name;
        for (int32_t i = 0; i < r.strip->Panel().ItemCount(); ++i) {
            EXPECT_EQ(r.strip->Panel().ItemAt(i)->left, 25);
            EXPECT_EQ(r.strip->Panel().ItemAt(i)->right, 150);
        }
        // A null result is accepted here, since the button list compared above already settles
        // which items must exist.
        const PanelItem* menu = r.strip->Panel().GetItem(kAdjustMainMenuButton);
        if (menu != nullptr) {
            EXPECT_EQ(menu->checked, 1);
        }
        EXPECT_EQ(r.strip->Panel().Height(), 650 - 30);
    }
}

TEST(AdjustStrip, ClickDeselectsTheToolThenOpensTheMenuAtTheButtonsTopRight)
{
    StripRig r;
    ASSERT_EQ(r.Make(0, false), 1);
    r.strip->SetRect(0, 20, 180, 650);  // the strip need not sit at the window's origin
    r.rig.Frame();
    // Exposure: items 140..240 in the panel, the panel at the strip's origin.
    r.rig.Script(platform::EventType::MouseMove, 80, 20 + 190);
    r.rig.Script(platform::EventType::LButtonDown, 80, 20 + 190, 1);
    r.rig.Script(platform::EventType::LButtonUp, 80, 20 + 190);
    r.rig.host.PumpPending();
    EXPECT_EQ(r.owner.deselects, 1);
    EXPECT_FALSE(r.owner.menuOpenAtDeselect);
    CSMenu& menu = r.strip->Menu();
    ASSERT_EQ(r.rig.window->TopPopup(), &menu);
    // The right edge of the button is 150. Its top is 140 in the panel and the strip starts at 20,
    // so the anchor is 160 in the window; an anchor left in panel coordinates would give 140 and
    // fail.
    EXPECT_EQ(menu.m_left, 150);
    EXPECT_EQ(menu.m_anchorY, 20 + 140);
    EXPECT_EQ(menu.m_upward, 0);
    ASSERT_GT(menu.ItemCount(), 0u);
    EXPECT_EQ(menu.Item(0).command, 11001);
    EXPECT_EQ(r.strip->Panel().PressedIndex(), -1);

    // The first item chosen with Enter reaches the page as command 11.
    r.owner.page->messages.clear();
    // Key 40 is the down arrow, which moves to the first item, and 13 is Enter.
    menu.OnKeyDown(40, 1, 0);
    menu.OnKeyDown(13, 1, 0);
    // The message is looked for only after several frames and a pump, so the test does not require
    // it to arrive within the key call.
    for (int i = 0; i < 5; ++i) r.rig.Frame();
    r.rig.host.PumpPending();
    std::vector<SpriteMessage> commands;
    for (const SpriteMessage& m : r.owner.page->messages) {
        if (m.code == kSmMenuCommand) commands.push_back(m);
    }
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].p1, 11001);
}

TEST(AdjustStrip, MainMenuButtonOpensTheEditorMainMenu)
{
    StripRig r;
    ASSERT_EQ(r.Make(1, false), 1);
    // The point y = 20 is the middle of the first button, 0-40. It opens the same menu object as
    // the adjustment buttons do, only filled differently.
    r.rig.Script(platform::EventType::MouseMove, 80, 20);
    r.rig.Script(platform::EventType::LButtonDown, 80, 20, 1);
    r.rig.Script(platform::EventType::LButtonUp, 80, 20);
    r.rig.host.PumpPending();
    CSMenu& menu = r.strip->Menu();
    ASSERT_EQ(r.rig.window->TopPopup(), &menu);
    EXPECT_EQ(menu.m_left, 150);
    EXPECT_EQ(menu.m_anchorY, 0);
    ASSERT_GE(menu.ItemCount(), 6u);
    EXPECT_EQ(menu.Item(5).command, kMenuMasking);  // Korvel: masking first among the adjustments
    EXPECT_EQ(r.owner.deselects, 1);
}

TEST(AdjustStrip, MissingSkinFailsTheStrip)
{
    for (const char* file : {"film.png", "adjust.png", "menu.png"}) {
        // Each pass starts from a full copy and removes one file, so every skin is shown to be
        // required by itself. The folder is declared before the rig and therefore outlives it.
        TempDir home;
        fs::copy(BREVANT_SOURCE_DIR "/resources", home.Path(), fs::copy_options::recursive);
        fs::remove(home.File(std::string("skin/") + file));
        StripRig r(home.Path() + "/");
        EXPECT_EQ(r.Make(0, false), 0) << file;
        // With the pointer already empty, the rig's destructor skips its unlink and Release steps
        // for a strip that was never created.
        r.strip.reset();
    }
}
