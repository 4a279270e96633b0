// A gallery of the interface's controls as they are built, on either window
// backend: buttons in every state, check boxes, radio buttons, labels and a
// separator, scroll bars, edit fields, a slider and an open menu with its submenu. For looking at
// the controls together; below them a folder tree with its path strip, a
// list of thumbnails and a zoomed picture view (for example a screenshot under Xvfb).
//
//   uigallery [--headless] [milliseconds to stay open, default 1500] [frame.png to save]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/HeadlessWindow.h"
#include "platform/SdlWindow.h"
#include "platform/WindowPng.h"
#include "ui/RenderWindow.h"
#include "ui/EditSprite.h"
#include "ui/MessageBox.h"
#include "ui/SButton.h"
#include "ui/SliderSprite.h"
#include "ui/SCheckBox.h"
#include "ui/SMenu.h"
#include "ui/SScrollBar.h"
#include "ui/SStaticText.h"
#include "ui/UIResources.h"
#include "ui/ListSprite.h"
#include "ui/PictureView.h"
#include "ui/STree.h"
#include "ui/TreeTag.h"

namespace {

// The dark panel everything sits on.
class CPanel : public CMessageSprite {
public:
    // Repaints only when something marked the panel dirty and it has pixels to paint; otherwise 0
    // tells the caller that nothing was drawn.
    int32_t Draw(uint32_t) override
    {
        if (!m_dirty || !m_surface.HasPixels()) return 0;
        // Pixel8 takes blue, green, red, alpha, so this is a dark grey with blue 46 and red 40.
        // Alpha 255 keeps the panel opaque.
        for (int64_t i = 0; i < m_surface.pixelCount; ++i) m_surface.Pixels()[i] = Pixel8{46, 42, 40, 255};
        Invalidate(0, 0, 0, 0, 1);
        return 1;
    }
};

// Owns everything the gallery shows. The panel gets plain pointers to its children while the
// controls vector owns them, and since members are destroyed in reverse order the controls go
// before the panel. The window receives pointers to the panel and the box, so both must be taken
// off it before a Gallery is destroyed.
struct Gallery {
    CRenderWindow* window = nullptr;
    CPanel panel;
    std::vector<std::unique_ptr<CMessageSprite>> controls;
    CSMenu menu, submenu;
    CSMessageDlg box;
    CTreeNode treeRoot;
    ImageBGRA8 picture{};
    ~Gallery() { FreeImageBuffer(picture); }

    // Makes a control of any sprite type as a child of the panel. The box is given as edges (left,
    // top, right, bottom), not as a width and height. The returned pointer stays good when the
    // vector grows, because only the unique_ptr moves and not the control itself.
    template <class T>
    T* Place(int32_t id, int32_t l, int32_t t, int32_t r, int32_t b)
    {
        auto c = std::make_unique<T>();
        T* raw = c.get();
        raw->Create(window, &panel, id, l, t, r, b, 1);
        panel.AddChild(raw);
        controls.push_back(std::move(c));
        return raw;
    }
    // Each button is 30 pixels high and has the id 1. Button(u"Normal", 20, 20, 110) covers x 20
    // to 130, which leaves a gap of 10 before the next one at 140.
    CSButton* Button(const char16_t* caption, int32_t x, int32_t y, int32_t w)
    {
        CSButton* b = Place<CSButton>(1, x, y, x + w, y + 30);
        b->Init(caption, u"", 0, {x, y, x + w, y + 30});
        return b;
    }

    // Needs window to be set and a first frame to have been rendered. Returns 0 if the panel
    // cannot be created or the menu cannot be shown; by the second case the panel, and perhaps the
    // box, is already on the window, so the caller has to clean up after a failure too.
    int Build(int32_t width, int32_t height)
    {
        if (!panel.Create(window, nullptr, 500, 0, 0, width, height, 0)) return 0;
        panel.m_inputFlags = kSpriteTakesInput;
        window->AddTopLevelSprite(&panel);

        Button(u"Normal", 20, 20, 110);
        CSButton* hover = Button(u"Hovered", 140, 20, 110);
        // The states are written straight into the fields, because no mouse event brings them
        // about here.
        hover->m_hovered = 1;
        hover->m_fadeStep = 6;
        CSButton* pressed = Button(u"Pressed", 260, 20, 110);
        pressed->m_hovered = 1;
        pressed->m_pressed = 1;
        CSButton* toggled = Button(u"Toggled", 380, 20, 110);
        toggled->m_toggleMode = 1;
        toggled->m_toggled = 1;
        toggled->m_fadeStep = 14;
        CSButton* disabled = Button(u"Disabled", 500, 20, 110);
        disabled->m_enabled = 0;
        CSButton* arrow = Button(u"Choose", 20, 60, 130);
        arrow->m_arrow = 1;
        Button(u"A caption far too long for its button", 160, 60, 150);

        const char16_t* checks[] = {u"Unchecked", u"Checked", u"Disabled, checked"};
        for (int i = 0; i < 3; ++i) {
            // Rows are 24 pixels high and 28 apart: the second runs from 138 to 162. The last two
            // boxes are checked, and the third is disabled as well.
            const SpriteRect r{20, 110 + i * 28, 220, 134 + i * 28};
            auto* c = Place<CSCheckBox>(10 + i, r.left, r.top, r.right, r.bottom);
            c->SetText(checks[i], r);
            c->m_checked = i > 0 ? 1 : 0;
            c->m_enabled = i == 2 ? 0 : 1;
        }
        const char16_t* radios[] = {u"First choice", u"Second choice", u"Unavailable"};
        for (int i = 0; i < 3; ++i) {
            // Same row spacing as the check boxes, one column to the right. Just the middle button
            // is checked, as in a real group where one choice excludes the others.
            const SpriteRect r{240, 110 + i * 28, 440, 134 + i * 28};
            auto* c = Place<CSRatioButton>(20 + i, r.left, r.top, r.right, r.bottom);
            c->SetText(radios[i], r);
            c->m_checked = i == 1 ? 1 : 0;
            c->m_enabled = i == 2 ? 0 : 1;
        }
        // CreateText takes the parent, window, id and edges in one call, so labels do not go
        // through Place and are registered by hand. AddChild must come before the move, which
        // leaves label empty.
        auto label = std::make_unique<CSStaticText>();
        label->CreateText(u"A grey label that wraps onto a second line when it runs out of room.",
                          &panel, window, 30, 20, 205, 300, 245);
        panel.AddChild(label.get());
        controls.push_back(std::move(label));
        auto line = std::make_unique<CSStaticText>();
        // An empty text in a box only 2 pixels high (255 to 257) gives the separator line.
        line->CreateText(u"", &panel, window, 31, 20, 255, 440, 257);
        panel.AddChild(line.get());
        controls.push_back(std::move(line));

        auto* edit = Place<CEditSprite>(60, 720, 20, 1000, 44);
        edit->InitFromTemplate(u"Gr\u00fc\u00dfe, \u4e16\u754c: an edit field");
        // Goes to position 0 and then to 6, which spans the six characters of the first word and
        // its comma.
        edit->MoveCaret(0, false, true);
        edit->MoveCaret(6, true, true);
        auto* disabledEdit = Place<CEditSprite>(61, 720, 52, 1000, 76);
        disabledEdit->InitFromTemplate(u"Disabled edit");
        disabledEdit->m_enabled = 0;
        auto* slider = Place<CSliderSprite>(62, 720, 88, 1040, 108);
        slider->SetSuffix(u"%");
        slider->SetValue(false, 55);
        // A Yes/No message box as it looks while open (not run: nothing waits for an answer).
        if (box.Setup(u"Save the changes to Lake.jpg before closing?", 1, kMessageBoxYesNo) && box.OnInitDialog()) {
            // SetRect takes a width and a height, unlike Place. The box keeps the size it has
            // after OnInitDialog and is only moved into position.
            box.SetRect(720, 125, box.Width(), box.Height());
            box.m_opacity = 255;
            box.Show(1);
            // The box is a top-level sprite beside the panel, not a child of it, so it has to be
            // removed from the window separately.
            window->AddTopLevelSprite(&box);
        }

        // No orientation is passed: this bar is 17 wide and 150 high, the next one 420 wide and 17
        // high.
        auto* v = Place<CSScrollBar>(40, 460, 110, 477, 260);
        v->m_maximum = 100;
        v->m_page = 25;
        v->m_position = 30;
        auto* h = Place<CSScrollBar>(41, 20, 270, 440, 287);
        h->m_maximum = 100;
        h->m_page = 40;
        h->m_position = 10;
        // Shows one arrow as held down without a mouse button being involved.
        h->m_heldArrow = 2;

        BuildBrowsers();

        // Switched off before ShowMenu, so that a saved frame does not catch the menu halfway
        // through opening.
        SetMenuAnimationEnabled(false);
        submenu.AddItem(u"J", 201, u"JPEG", nullptr);
        submenu.AddItem(u"P", 202, u"PNG", nullptr);
        menu.AddItemEx(u"O", 101, u"Open", nullptr, u"Ctrl+O", nullptr);
        // The menu is given only a pointer to the submenu, which is a member for that reason: it
        // has to exist for as long as the menu can open it.
        menu.AddItemEx(u"S", 102, u"Save as", nullptr, nullptr, &submenu);
        menu.AddItem(u"", 0, u"", nullptr);
        menu.AddItem(u"R", 103, u"Rotate", nullptr);
        menu.AddItem(u"D", 104, u"Disabled", nullptr);
        // EnableItem and CheckItem find an item by its id, so the items must have been added
        // first.
        menu.EnableItem(104, 0);
        menu.CheckItem(103, 1);
        if (!menu.ShowMenu(window, true, true, &panel, 520, 110)) return 0;
        // This is a position counted from 0, not an id: 1 is "Save as", the item that has the
        // submenu.
        menu.SetHot(1);
        return 1;
    }

    // A folder tree with its path strip, a list of thumbnails and a zoomed picture.
    void BuildBrowsers()
    {
        SetTreeAnimationEnabled(false);
        treeRoot.SetText(u"Photos");
        CTreeNode* pick = nullptr;
        for (const char16_t* year : {u"2024", u"2025", u"2026"}) {
            CTreeNode* y = treeRoot.AddChild(new CTreeNode());
            y->SetText(year);
            for (const char16_t* m : {u"Spring", u"Summer holidays by the sea", u"Winter"}) {
                CTreeNode* c = y->AddChild(new CTreeNode());
                c->SetText(m);
                // Keeps the first leaf made, "Spring" under "2024", for the selection and the path
                // strip.
                if (!pick) pick = c;
            }
        }
        // The picked node lies under the first year, so that year must be open for its row to be
        // visible. children[0] exists because the loop above has just added three years.
        treeRoot.children[0]->expanded = 1;
        auto* tree = Place<CSTree>(50, 20, 340, 240, 590);
        // The same box as in Place, now as width and height: 240 - 20 = 220 and 590 - 340 = 250.
        tree->SetRect(20, 340, 220, 250);
        tree->SetRoot(&treeRoot);
        tree->SelectNode(pick, 1);
        auto* tags = Place<CSTreeTag>(51, 20, 305, 240, 329);
        // The strip is handed the node directly, so it shows the path of the same node that the
        // tree has selected.
        tags->m_current = pick;
        tags->SetRect(20, 305, 220, 24);

        auto* list = Place<CListSprite>(52, 250, 305, 600, 700);
        list->SetRect(250, 305, 350, 395);
        const Pixel8 tints[] = {{60, 120, 200, 255}, {200, 150, 60, 255}, {80, 180, 90, 255},
                                {160, 70, 160, 255}, {40, 40, 220, 255}, {220, 220, 220, 255}};
        const char16_t* captions[] = {u"Lake.jpg", u"Dunes at dusk from the ridge.jpg", u"Forest.jpg",
                                      u"Plum.png", u"Sunset.jpg", u"Snow.jpg"};
        for (int i = 0; i < 6; ++i) {
            ImageBGRA8 img{};
            // A thumbnail that cannot be allocated is left out, and the list simply gets one item
            // fewer.
            if (!CreateImageBGRA8(img, 160, 120)) continue;
            for (int32_t y = 0; y < img.height; ++y)
                for (int32_t x = 0; x < img.width; ++x) {
                    const Pixel8 t = tints[i];
                    // Blue grows down the picture and green to the right, while red stays
                    // constant. For the first tint, blue runs from 60 * 40 / 160 = 15 in the top
                    // row to 60 * 159 / 160 = 59 in the bottom one. Both factors stay below 1, so
                    // no value can overflow its byte.
                    img.Row(y)[x] = Pixel8{static_cast<uint8_t>(t.b * (y + 40) / 160),
                                           static_cast<uint8_t>(t.g * (x + 40) / 200),
                                           static_cast<uint8_t>(t.r), 255};
                }
            list->AddItem(captions[i], &img);
            // The pixels are freed on each pass, so the list cannot go on using img after AddItem
            // returns.
            FreeImageBuffer(img);
        }
        list->m_itemMotion = 0;
        // Laid out once all items are in, and with m_itemMotion already cleared.
        list->Layout(true);
        list->SelectItem(1, 3);

        if (CreateImageBGRA8(picture, 1200, 800)) {
            // Blue follows x and red follows y, each reaching 254 at the far edge. Green
            // alternates in squares of 50 pixels: at (0, 0) the sum is even and gives 90, at (50,
            // 0) it is odd and gives 200.
            for (int32_t y = 0; y < picture.height; ++y)
                for (int32_t x = 0; x < picture.width; ++x)
                    picture.Row(y)[x] = Pixel8{static_cast<uint8_t>(x * 255 / 1200),
                                               static_cast<uint8_t>(((x / 50 + y / 50) & 1) ? 200 : 90),
                                               static_cast<uint8_t>(y * 255 / 800), 255};
        }
        auto* view = Place<CSPicView>(53, 610, 305, 1080, 700);
        view->SetRect(610, 305, 470, 395);
        // The view gets the address of a member, not of a local as the thumbnails are, so the
        // pixels remain until the Gallery is destroyed.
        view->SetImage(&picture, u"Checks.png");
        view->SetZoom(1.0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    // The option is recognised only as the first argument and shifts the others by one. The time
    // comes before the file name, so a headless run that saves a frame still has to give a number,
    // although it does not use it: uigallery --headless 0 frame.png.
    const bool headless = argc > arg && std::strcmp(argv[arg], "--headless") == 0;
    if (headless) ++arg;
    const int stayMs = argc > arg ? std::atoi(argv[arg]) : 1500;
    const char* out = argc > arg + 1 ? argv[arg + 1] : nullptr;
    const int32_t width = 1100, height = 720;

    std::unique_ptr<platform::CWindow> host;
    if (headless) host = std::make_unique<platform::CHeadlessWindow>();
    else host = std::make_unique<platform::CSdlWindow>();
    if (!host->Create(u"Brevant controls", width, height)) return 1;
    InitUIResources();
    auto window = std::make_unique<CRenderWindow>(*host);
    if (!window->Create(false)) {
        std::fprintf(stderr, "the window or its resources could not be made\n");
        return 1;
    }
    int status = 0;
    {
        // The inner block makes the gallery and its controls go away before the window is
        // destroyed and the UI resources are freed.
        Gallery gallery;
        gallery.window = window.get();
        // Placement reads the back buffer's size, which the first frame makes.
        window->RenderFrame(1);
        window->PresentFrame();
        if (!gallery.Build(width, height)) {
            std::fprintf(stderr, "the gallery could not be built\n");
            status = 1;
        } else {
            // The sprites see a made-up clock that advances 50 per frame, whatever the real time.
            // A headless run draws 30 frames without waiting and ends at tick 1501. On screen,
            // 1500 ms also gives 30 frames, and anything below 50 gives none.
            uint32_t tick = 1;
            const int frames = headless ? 30 : stayMs / 50;
            for (int i = 0; i < frames; ++i) {
                window->RenderFrame(tick += 50);
                window->PresentFrame();
                if (!headless) {
                    const uint32_t until = host->Ticks() + 50;
                    // Comparing the signed difference keeps the wait right when the 32-bit tick
                    // count wraps. With until at 0x22 and the clock at 0xFFFFFFF5 the difference
                    // is -45, so it goes on waiting.
                    host->RunLoopUntil([&] { return static_cast<int32_t>(host->Ticks() - until) >= 0; });
                }
            }
            // The saved size is cut to the smaller of the gallery and the device frame, but the
            // row stride stays the full device width times 4 bytes, since that is how far apart
            // the rows lie. A failed save changes only the exit status; the cleanup below still
            // runs.
            if (out != nullptr &&
                !platform::WriteFramePng(out, window->DeviceFrame().data(),
                                         std::min(width, window->DeviceWidth()),
                                         std::min(height, window->DeviceHeight()),
                                         window->DeviceWidth() * 4)) {
                status = 1;
            }
        }
        // Runs after a failed Build as well. The menu is closed and both top-level sprites leave
        // the window while the objects still exist.
        gallery.menu.Close(false);
        window->RemoveSprite(&gallery.box);
        window->RemoveSprite(&gallery.panel);
    }
    // The window goes before the resources, and the host last of all, when main returns, because
    // the window was built on a reference to it.
    window->Destroy();
    window.reset();
    FreeUIResources();
    return status;
}
