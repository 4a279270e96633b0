/*
 * Builds the wizard page from two fixed tables and turns clicks on it into an opened group of
 * buttons or a final choice. OnInitDialog loads the icons, lays the panel over a placeholder
 * control and lets BuildItems add the items at the rectangles from WizardItemRect. Ids link the
 * tables: a tile is a multiple of ten and its buttons are the numbers after it, so 23 belongs to
 * 20. BuildItems records the groups in m_grouped, which ShowCategory uses to swap a tile for its
 * buttons. OnMessage opens a group or stores the choice that RunWizardDialog returns.
 */
#include "output/WizardDlg.h"

#include <algorithm>

#include "app/Settings.h"
#include "core/ImageCodec.h"
#include "ui/DrawPrimitives.h"
#include "ui/PanelItemIcon.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

// Notes a row leaves out are null and are skipped when drawing. The id also selects the
// arrangement in DrawTileFace, so a new tile with notes needs a case there: the default case draws
// the title alone.
struct WizardTile {
    int32_t id;
    int32_t col0, col1, row0, row1;  // grid cells, both ends included
    const char16_t* picture;
    const char16_t* title;
    const char16_t* notes[4];
};

// The buttons' rectangles are not derived from these cells. Moving a tile that has buttons also
// means changing their cases in WizardItemRect.
constexpr WizardTile kTiles[] = {
    {10, 0, 3, 0, 2, u"EXPOSURE.jpg", u"wzExposure", {u"wzUnderExposure", u"wzNarrowDynamic"}},
    {20, 0, 3, 3, 5, u"COLOR.jpg", u"wzColor", {u"wzTemp", u"wzColorBias"}},
    {30, 0, 5, 6, 7, u"CONTRASTY.jpg", u"wzSharpen", {u"wzSpBlur", u"wzSpFoggy"}},
    {40, 4, 7, 0, 1, u"noise.jpg", u"wzNoise", {u"wzDescreen", u"wzHighISO"}},
    {50, 4, 7, 2, 5, u"LENSERROR.jpg", u"wzDistort", {u"wzBarrel", u"wzPerspective", u"wzPurple", u"wzChromatic"}},
    {60, 8, 11, 0, 3, u"PORTRAIT.jpg", u"wzPortrait", {u"wzSkinClean", u"wzRemoveSpot", u"wzRedeye", u"wzShape"}},
    {70, 6, 7, 6, 7, u"VIVIDCOLOR.jpg", u"wzVividColor", {}},
    {80, 8, 9, 4, 5, u"inpaint.jpg", u"wzObject", {}},
    {90, 10, 11, 6, 7, u"instantfilter.png", u"wzInstantFilter", {}},
};

// icon is a frame number in wizard.png, 0 to 16 in the table below; BuildItems gives up when the
// loaded strip has no such frame.
struct WizardButton {
    int32_t id;
    int32_t icon;
    const char16_t* tooltip;
};

// In building order: each tile's buttons follow it.
constexpr WizardButton kButtons[] = {
    {11, 0, u"wzExClick"},      {12, 1, u"wzExVisual"},          {13, 2, u"wxExDynamic"},
    {21, 0, u"WhiteBalance"},   {22, 1, u"VisualChanges"},       {23, 3, u"menuColorAuto"},
    {31, 10, u"dlgspSharpenPixel"}, {32, 11, u"dlgspSharenContrast"}, {33, 12, u"hisDefog"},
    {41, 8, u"hisNR"},          {42, 9, u"hisDescreen"},
    {51, 4, u"Free Rotate"},    {52, 5, u"Correct Barrel Distort"}, {53, 6, u"menuFreeCrop"},
    {54, 7, u"hisPurpleFringe"},
    {61, 16, u"dlgSkin"},       {62, 15, u"wzEraseSpot"},        {63, 14, u"wzChangeShape"},
    {64, 13, u"wzRemoveRedeye"},
};

constexpr uint32_t kTitleColour = 0xE6E6E6;
constexpr uint32_t kNoteColour = 0x808080;
constexpr int32_t kTitleSize = 20;
constexpr int32_t kNoteSize = 14;

// A key without a string is shown as it stands, so a missing text leaves a label rather than
// stopping the dialog.
const char16_t* Text(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

// Null for button ids too, which is how WizardItemRect knows to go on to its button cases.
const WizardTile* FindTile(int32_t id)
{
    for (const WizardTile& t : kTiles) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

// The tile's picture, titles and descriptions on a transparent face of
// width x height; 0 when the picture file is missing or memory runs out.
int32_t DrawTileFace(const WizardTile& tile, ImageBGRA8& face, int32_t width, int32_t height)
{
    ScopedImage<ImageBGRA8> picture;
    if (!LoadImageFile(std::u16string_view(GetSkinPath(tile.picture)), *picture)) return 0;
    if (!CreateImageBGRA8(face, width, height)) return 0;
    std::fill_n(face.Pixels(), face.pixelCount, Pixel8{0, 0, 0, 0});
    // The texts below are placed from the picture's real size, so a picture of another height or
    // width moves them.
    const int32_t pw = picture->width, p = picture->height;
    auto title = [&](int32_t h, int32_t v, int32_t l, int32_t t, int32_t r, int32_t b) {
        DrawTextAligned(Text(tile.title), face, kTitleSize, kTitleColour, h, v, l, t, r, b);
    };
    auto note = [&](int32_t i, int32_t v, int32_t l, int32_t t, int32_t r, int32_t b) {
        if (tile.notes[i] != nullptr) DrawTextAligned(Text(tile.notes[i]), face, kNoteSize, kNoteColour, 0, v, l, t, r, b);
    };
    switch (tile.id) {
    case 10:
    case 20:
        AlphaBlendImage(face, *picture, (width - pw) / 2, 4, true, 256);
        title(kAlignStart, kAlignCentre, 11, p + 9, width, p + 41);
        // The notes start 16 pixels apart in boxes 20 high, so they are aligned to the top: with p
        // = 80 they begin at 121 and 137.
        note(0, kAlignStart, 16, p + 41, width, p + 61);
        note(1, kAlignStart, 16, p + 57, width, p + 77);
        break;
    case 30:
        // This tile is six columns wide but two rows high, so the texts stand to the right of the
        // picture instead of below it.
        AlphaBlendImage(face, *picture, 4, (height - p) / 2, true, 256);
        title(kAlignStart, kAlignCentre, pw + 11, 4, width, 36);
        note(0, kAlignCentre, pw + 15, 36, width, 56);
        note(1, kAlignCentre, pw + 15, 56, width, 76);
        break;
    case 40:
        // The texts stop where the picture begins.
        AlphaBlendImage(face, *picture, 115, 4, true, 256);
        title(kAlignStart, kAlignCentre, 15, 32, 113, 64);
        note(0, kAlignCentre, 21, 64, 113, 84);
        note(1, kAlignCentre, 21, 84, 113, 104);
        break;
    case 50:
    case 60:
        AlphaBlendImage(face, *picture, (width - pw) / 2, 4, true, 256);
        title(kAlignStart, kAlignCentre, 15, p + 10, width, p + 42);
        // Four lines of 20 pixels each; the last one runs from p + 102 to p + 122.
        for (int32_t i = 0; i < 4; ++i) note(i, kAlignCentre, 21, p + 42 + 20 * i, width, p + 62 + 20 * i);
        break;
    default:
        AlphaBlendImage(face, *picture, (width - pw) / 2, 8, true, 256);
        title(kAlignCentre, kAlignCentre, 0, p + 10, width, height);
        break;
    }
    return 1;
}

}  // namespace

bool WizardItemRect(int32_t id, int32_t z, int32_t y, SpriteRect& rect)
{
    if (const WizardTile* t = FindTile(id)) {
        // The end cells are included, hence the + 1: with z = 60 and y = 50, tile 50 (columns 4 to
        // 7, rows 2 to 5) becomes 240, 100, 480, 300.
        rect = {t->col0 * z, t->row0 * y, (t->col1 + 1) * z, (t->row1 + 1) * y};
        return true;
    }
    // Three buttons share four columns. Multiplying first loses less to rounding: z = 50 gives 66,
    // while 4 * (50 / 3) would give 64.
    const int32_t h = 4 * z / 3;
    switch (id) {
    // The exposure and colour buttons stand in a stair of 10 pixels each.
    case 11: rect = {0, 0, h, 3 * y - 20}; return true;
    // Each step keeps the height of 3 * y - 20; with y = 50 the three run from 0 to 130, 10 to 140
    // and 20 to 150.
    case 12: rect = {h, 10, 2 * h, 3 * y - 10}; return true;
    case 13: rect = {2 * h, 20, 3 * h, 3 * y}; return true;
    case 21: rect = {0, 3 * y, h, 6 * y - 20}; return true;
    case 22: rect = {h, 3 * y + 10, 2 * h, 6 * y - 10}; return true;
    case 23: rect = {2 * h, 3 * y + 20, 3 * h, 6 * y}; return true;
    case 31: rect = {0, 6 * y, 2 * z, 8 * y}; return true;
    case 32: rect = {2 * z, 6 * y, 4 * z, 8 * y}; return true;
    case 33: rect = {4 * z, 6 * y, 6 * z, 8 * y}; return true;
    case 41: rect = {4 * z, 0, 6 * z, 2 * y}; return true;
    case 42: rect = {6 * z, 0, 8 * z, 2 * y}; return true;
    case 51: rect = {4 * z, 2 * y, 6 * z, 4 * y}; return true;
    case 52: rect = {6 * z, 2 * y, 8 * z, 4 * y}; return true;
    case 53: rect = {4 * z, 4 * y, 6 * z, 6 * y}; return true;
    case 54: rect = {6 * z, 4 * y, 8 * z, 6 * y}; return true;
    case 61: rect = {8 * z, 0, 10 * z, 2 * y}; return true;
    case 62: rect = {10 * z, 0, 12 * z, 2 * y}; return true;
    case 63: rect = {8 * z, 2 * y, 10 * z, 4 * y}; return true;
    case 64: rect = {10 * z, 2 * y, 12 * z, 4 * y}; return true;
    default: return false;
    }
}

int32_t CWizardDlg::AddTile(int32_t id, const SpriteRect& rect)
{
    const WizardTile* tile = FindTile(id);
    if (tile == nullptr) return 0;
    ScopedImage<ImageBGRA8> face;
    // The face is 2 pixels smaller than the item in both directions; an item of 240 x 150 gets a
    // face of 238 x 148.
    if (!DrawTileFace(*tile, *face, rect.right - rect.left - 2, rect.bottom - rect.top - 2)) return 0;
    if (!m_panel.AddItem(id, kPanelPushButton, nullptr, nullptr, nullptr, rect.left, rect.top, rect.right,
                         rect.bottom))
        return 0;
    // The icon goes to the item added last and no id is passed, so nothing may be added between
    // AddItem and this call.
    return SetLastPanelItemIcon(rect, m_panel, face.get());
}

int32_t CWizardDlg::BuildItems(int32_t z, int32_t y)
{
    // The tables fill m_grouped exactly: 6 tiles with buttons and 19 buttons make 25. Another
    // button needs a larger array, since the writes below are not checked.
    m_groupedCount = 0;
    for (const WizardTile& tile : kTiles) {
        SpriteRect rect{};
        WizardItemRect(tile.id, z, y, rect);
        if (!AddTile(tile.id, rect)) return 0;
        bool grouped = false;
        for (const WizardButton& b : kButtons) {
            if (b.id / 10 * 10 != tile.id) continue;
            // A tile is recorded at its first button. Tiles 70, 80 and 90 have none, stay out of
            // the list and so are never hidden by ShowCategory.
            if (!grouped) m_grouped[m_groupedCount++] = tile.id;
            grouped = true;
            SpriteRect r{};
            WizardItemRect(b.id, z, y, r);
            const ImageBGRA8* icon = b.icon < m_icons.Count() ? &m_icons[b.icon] : nullptr;
            if (icon == nullptr ||
                !m_panel.AddItem(b.id, kPanelPushButton, nullptr, Text(b.tooltip), icon, r.left, r.top, r.right,
                                 r.bottom))
                return 0;
            m_grouped[m_groupedCount++] = b.id;
        }
    }
    return 1;
}

int32_t CWizardDlg::OnInitDialog()
{
    // Loaded icons mark a dialog that was already set up; a second call fails instead of adding
    // the items twice.
    if (m_window == nullptr || m_icons.Count() != 0) return 0;
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"wizard.png")), m_icons, kWizardIconWidth)) return 0;
    CDialogControl* area = GetControl(kWizardPanelArea);
    if (area == nullptr) return 0;
    const int32_t l = area->m_left, t = area->m_top, w = area->Width(), h = area->Height();
    // The control only lends its rectangle to the panel, so it is hidden once its position has
    // been read.
    area->Show(0);
    if (!m_panel.Create(m_window, this, kWizardPanelId, l, t, l + w, t + h, 2)) return 0;
    m_panel.m_background = 0;
    if (!BuildItems(w / 12, h / 8)) return 0;
    // BuildItems adds tiles and buttons on the same places; this hides the buttons before the
    // panel joins the dialog.
    ShowCategory(0);
    AddChild(&m_panel);
    m_autoWizard = static_cast<int32_t>(ReadSetting(setting::kAutoWizard));
    AddDataExchange(kWizardAfterOpenBox, &m_autoWizard, kDdxUnsigned);
    // Puts the stored setting into the check box, so it has to follow both the read and the
    // exchange entry.
    UpdateData(0);
    return 1;
}

void CWizardDlg::ShowCategory(int32_t category)
{
    const int32_t open = category * 10;
    if (category != 0 && m_window != nullptr) {
        if (const PanelItem* tile = m_panel.GetItem(open)) {
            // The item's rectangle is relative to the panel, while the fade works on the window;
            // it is started before the items are switched.
            const SpriteRect r = m_panel.ClientRectToWindow({tile->left, tile->top, tile->right, tile->bottom});
            m_window->StartFadeEffect(nullptr, r.left, r.top, r.right, r.bottom);
        }
    }
    for (int32_t i = 0; i < m_groupedCount; ++i) {
        const int32_t id = m_grouped[i];
        const bool isTile = id % 10 == 0;
        const bool ofOpenTile = id / 10 * 10 == open;
        // Category 2 hides tile 20 and shows 21 to 23, while the other tiles return and their
        // buttons go, so one group at most is open. Category 0 matches no id.
        m_panel.ShowItem(id, isTile ? !ofOpenTile : ofOpenTile);
    }
    m_panel.MarkDirty();
}

int32_t CWizardDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.sender == &m_panel) {
        const auto id = static_cast<int32_t>(message.p1);
        // Only 10 to 60 open a group; 70, 80 and 90 are multiples of ten as well but count as
        // choices, like the buttons.
        if (id % 10 == 0 && id >= 10 && id <= 60) {
            ShowCategory(id / 10);
        } else {
            m_chosen = id;
            m_fadeOut = 0;
            // The result is set only when the exchange succeeds, so m_chosen alone does not prove
            // that the dialog was accepted.
            if (UpdateData(1)) m_result = 1;
        }
    } else if (message.code == kSmCheckToggled && message.p1 == kWizardAfterOpenBox) {
        if (UpdateData(1)) WriteSetting(setting::kAutoWizard, static_cast<uint32_t>(m_autoWizard));
    }
    return CDialogSprite::OnMessage(message);
}

// item is written after a cancel as well, and is -1 if nothing was chosen, so test the result
// first. It keeps its value when the layout cannot be created.
int32_t RunWizardDialog(int32_t& item)
{
    CWizardDlg dialog;
    if (!dialog.CreateFromTemplate(kWizardLayout)) return 0;
    const int32_t result = dialog.DoModal();
    item = dialog.ChosenItem();
    return result;
}
