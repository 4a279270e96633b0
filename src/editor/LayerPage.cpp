#include "editor/LayerPage.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/SaveLayerPng.h"
#include "core/ColorConvert.h"
#include "core/ImageCodec.h"
#include "core/StringEllipsis.h"
#include "editor/EditPage.h"
#include "editor/PanelButtonColumn.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kLayerFrameWidth = 28;
constexpr int32_t kMoveFrameWidth = 12;
constexpr int32_t kFrameUp = 8;
constexpr int32_t kFrameDown = 9;
constexpr int32_t kButtonColumn = kPanelButtonColumn;
constexpr int32_t kMenuSpriteId = 100;
constexpr size_t kLayerNameUnits = 32;

constexpr PanelButtonRow kButtons[] = {
    {kLayerNew, u"new layer", 0, 0, 0, 30, 28},
    {kLayerDelete, u"del layer", 1, 0, 28, 30, 56},
    {kLayerMerge, u"merge layer", 2, 0, 56, 30, 84},
    {kLayerRename, u"edit layer", 3, 0, 84, 30, 112},
    {kLayerSave, u"save layer", 4, 0, 112, 30, 140},
    {kLayerUp, u"moveup", kFrameUp, 0, 175, 15, 195},
    {kLayerDown, u"movedown", kFrameDown, 15, 175, 30, 195},
};

// The file name without folder and extension.
std::u16string BaseName(std::u16string_view path)
{
    const size_t slash = path.find_last_of(u"/\\");
    std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::u16string(name);
}

std::u16string CutName(std::u16string_view name)
{
    return std::u16string(name.substr(0, kLayerNameUnits - 1));
}

}  // namespace

std::u16string DefaultLayerName(std::u16string_view format, int32_t layerCount)
{
    std::u16string letters;
    if (!FormatConversions(format, letters) || letters != u"d") format = u"Layer %d";
    return FormatText(format, {layerCount}, kLayerNameUnits - 1);
}

std::u16string DefaultLayerName(int32_t layerCount)
{
    const char16_t* text = GetLocalString(u"LayerCount");
    return DefaultLayerName(text != nullptr ? std::u16string_view(text) : std::u16string_view(), layerCount);
}

CSLayerPage::CSLayerPage()
{
    askString = [](std::u16string_view title, std::u16string_view prompt, std::u16string& text, int32_t most,
                   int32_t x, int32_t y) { return ShowStringInputDialog(title, prompt, text, most, x, y); };
}

CSLayerPage::~CSLayerPage() = default;

void CSLayerPage::Attach(CBVDoc* document, HistoryStore* history, CSEditPage* page)
{
    m_document = document;
    m_history = history;
    m_page = page;
    m_list.Attach(document, history);
    m_list.onPlainClick = [this] { DeselectTool(); };
}

int32_t CSLayerPage::OnCreate()
{
    const int32_t w = std::max(Width(), kButtonColumn + 1), h = std::max(Height(), 1);
    if (!m_list.Create(m_window, this, kLayerListId, kButtonColumn, 0, w, h, 2)) return 0;
    AddChild(&m_list);
    m_list.m_rowHeight = kLayerRowHeight;

    m_buttonFrames.Clear();
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"layertool.png")), m_buttonFrames, kLayerFrameWidth) ||
        m_buttonFrames.Count() <= kFrameDown) {
        return 0;
    }
    for (int32_t frame : {kFrameUp, kFrameDown}) {
        ImageBGRA8& image = m_buttonFrames[frame];
        const int32_t height = std::max(1, image.height * kMoveFrameWidth / std::max(1, image.width));
        ScopedImage<ImageBGRA8> small;
        if (!KitResample(image, *small, kMoveFrameWidth, height)) return 0;
        std::swap(image, *small);
    }
    if (!m_buttons.Create(m_window, this, kLayerButtonsId, 0, 0, kButtonColumn, h, 2)) return 0;
    AddChild(&m_buttons);
    if (!AddPanelButtons(m_buttons, kButtons, m_buttonFrames)) return 0;
    if (!m_newLayerMenu.Create(m_window, nullptr, kMenuSpriteId, 0, 0, 100, 100, 201)) return 0;
    m_created = 1;
    RefreshLayerList();
    UpdateButtons();
    return 1;
}

void CSLayerPage::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CSTabPage::SetRect(left, top, width, height);
    PlaceButtonColumnAndList(m_buttons, m_list, width, height);
}

void CSLayerPage::Release(int32_t flag)
{
    m_newLayerMenu.Release(flag);
    m_created = 0;
    CSTabPage::Release(flag);
}

void CSLayerPage::RefreshLayerList()
{
    if (m_document == nullptr || !m_created) return;
    m_list.ClearListItems();
    int32_t active = -1, count = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        count = m_document->LayerCount();
        for (int32_t i = count - 1; i >= 0; --i) m_list.AddLayerRow(m_document->GetLayer(i));
        active = m_document->m_activeLayer;
    }
    // The announcement names the layer that is already active: nothing is recorded.
    if (active >= 0 && active < count) m_list.SelectRow(count - active - 1, 1, 0);
    m_list.MarkDirty();
}

void CSLayerPage::UpdateButtons()
{
    if (m_document == nullptr || !m_created) return;
    int32_t count = 0, active = -1, activeKind = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        count = m_document->LayerCount();
        active = m_document->m_activeLayer;
        if (const CBVLayer* layer = m_document->GetLayer(active)) activeKind = layer->m_kind;
    }
    const std::pair<int32_t, bool> states[] = {
        {kLayerNew, true},
        {kLayerDelete, count > 1 && activeKind != 0},
        {kLayerMerge, active > 0},
        {kLayerRename, true},
        {kLayerSave, true},
        {kLayerUp, active > 0 && active < count - 1},
        {kLayerDown, active > 1},
    };
    bool changed = false;
    for (const auto& [id, on] : states) {
        const PanelItem* item = m_buttons.GetItem(id);
        if (item == nullptr || (item->enabled != 0) == on) continue;
        m_buttons.EnableItem(id, on ? 1 : 0);
        changed = true;
    }
    if (changed) m_buttons.MarkDirty();
}

void CSLayerPage::DeselectTool()
{
    if (m_page != nullptr) m_page->SetActiveTool(nullptr);
}

void CSLayerPage::SetChangedHook(std::function<void()> changed)
{
    m_list.onChanged = changed;
    m_changed = std::move(changed);
}

void CSLayerPage::Record(int kind, const char16_t* nameKey)
{
    if (m_document != nullptr) m_document->m_modified = 1;
    if (m_changed) m_changed();
    if (m_history != nullptr) HistoryAddStep(*m_history, kind, -1, LocalText(nameKey), 0, 0, nullptr, 0);
}

int32_t CSLayerPage::SelectRowLayer(int32_t row)
{
    if (m_document == nullptr) return 0;
    CLayerNode* node = m_list.RowNode(row);
    if (node == nullptr || node->layer == nullptr) return 0;
    int32_t index = -1;
    {
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        index = m_document->FindLayerByImage(&node->layer->m_pixels);
        if (index < 0 || index == m_document->m_activeLayer) return 0;
        m_document->SetActiveLayer(index);
    }
    DeselectTool();
    Record(kHistoryProperties, u"hisLayerChange");
    UpdateButtons();
    return 1;
}

int32_t CSLayerPage::ShowNewLayerMenu()
{
    if (m_window == nullptr) return 0;
    m_newLayerMenu.Release(0);
    m_newLayerMenu.AddItem(u"menublanklayer", kCmdBlankLayer, LocalText(u"menublanklayer"), nullptr);
    m_newLayerMenu.AddItem(u"menuloadlayer", kCmdLayerFromFile, LocalText(u"menuloadlayer"), nullptr);
    const SpritePoint corner = ClientToWindow(SpritePoint{5, 5});
    return m_newLayerMenu.ShowMenu(m_window, true, false, this, corner.x, corner.y);
}

int32_t CSLayerPage::AddBlankLayer()
{
    if (m_document == nullptr || m_document->LayerCount() == 0) return 0;
    std::u16string name = DefaultLayerName(m_document->LayerCount());
    const SpritePoint at = ClientToWindow(SpritePoint{-300, 0});
    if (!askString || !askString(LocalText(u"newlayer"), LocalText(u"newLayername"), name,
                                 static_cast<int32_t>(kLayerNameInput), at.x, at.y)) {
        return 0;
    }
    ScopedImage<ImageBGRA16> blank;
    if (!CreateImageBGRA16(*blank, m_document->m_width, m_document->m_height)) return 0;
    std::fill_n(blank->Pixels(), blank->pixelCount, Pixel16{0, 0, 0, 0});
    if (!m_document->AddLayerFromImage(*blank, CutName(name).c_str(), -1)) return 0;
    m_document->m_modified = 1;
    Record(kHistoryDocument, u"newlayer");
    return 1;
}

int32_t CSLayerPage::LoadLayerFromFile()
{
    if (m_window == nullptr) return 0;
    std::u16string path;
    if (!m_window->Platform().ChooseFile(LocalText(u"menuloadlayer"), u"", {}, false, path) || path.empty()) {
        return 0;
    }
    return AddLayerFromFile(path);
}

int32_t CSLayerPage::AddLayerFromFile(std::u16string_view path)
{
    if (m_document == nullptr || m_document->LayerCount() == 0) return 0;
    ScopedImage<ImageBGRA8> picture;
    if (!LoadPhotoImage(*picture, path)) return 0;
    ScopedImage<ImageBGRA16> wide;
    if (!CreateImageBGRA16(*wide, picture->width, picture->height)) return 0;
    ConvertImageFromSrgb(*wide, *picture);
    FreeImageBuffer(*picture);
    if (!m_document->AddLayerFromImage(*wide, CutName(BaseName(path)).c_str(), -1)) return 0;
    m_document->m_modified = 1;
    Record(kHistoryDocument, u"newlayer");
    return 1;
}

int32_t CSLayerPage::DeleteActiveLayer()
{
    if (m_document == nullptr) return 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        const CBVLayer* layer = m_document->GetLayer(m_document->m_activeLayer);
        if (m_document->LayerCount() < 2 || layer == nullptr || layer->m_kind == 0) return 0;
        m_document->DeleteLayer(m_document->m_activeLayer);
    }
    Record(kHistoryDocument, u"delLayer");
    return 1;
}

int32_t CSLayerPage::MergeActiveDown()
{
    if (m_document == nullptr) return 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        const CBVLayer* layer = m_document->GetLayer(m_document->m_activeLayer);
        if (layer == nullptr || layer->m_kind == 0) return 0;
        if (!m_document->MergeDown(m_document->m_activeLayer)) return 0;
        m_document->m_modified = 1;
    }
    Record(kHistoryDocument, u"hismergedown");
    return 1;
}

int32_t CSLayerPage::RenameActiveLayer()
{
    if (m_document == nullptr) return 0;
    CBVLayer* layer = m_document->GetLayer(m_document->m_activeLayer);
    if (layer == nullptr) return 0;
    std::u16string name = layer->m_name;
    const SpritePoint at = ClientToWindow(SpritePoint{-300, 0});
    if (!askString || !askString(LocalText(u"changelayername"), u"", name,
                                 static_cast<int32_t>(kLayerNameInput), at.x, at.y)) {
        return 0;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        // The layer may have gone while the dialog was open.
        if (m_document->GetLayer(m_document->m_activeLayer) != layer) return 0;
        CopyStringEllipsis(layer->m_name, kLayerNameUnits, CutName(name).c_str());
    }
    RefreshLayerList();
    Record(kHistoryProperties, u"hischangeLayerName");
    return 1;
}

int32_t CSLayerPage::SaveActiveLayer()
{
    if (m_document == nullptr) return 0;
    const CBVLayer* layer = m_document->GetLayer(m_document->m_activeLayer);
    if (layer == nullptr) return 0;
    return SaveLayerPng(layer->m_pixels, layer->m_name);
}

int32_t CSLayerPage::MoveActiveLayer(bool up)
{
    if (m_document == nullptr) return 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        const int32_t active = m_document->m_activeLayer;
        const int32_t count = m_document->LayerCount();
        int32_t to = -1;
        if (up && active >= 1 && active < count - 1) to = active + 1;
        if (!up && active >= 2) to = active - 1;
        if (to < 0) return 0;
        std::swap(m_document->m_layers[static_cast<size_t>(active)], m_document->m_layers[static_cast<size_t>(to)]);
        m_document->SetActiveLayer(to);
        m_document->m_modified = 1;
    }
    // The order is part of the document: a step of its own, so that undo
    // puts the layers back and later property steps find their layers.
    Record(kHistoryDocument, up ? u"hisLayerUp" : u"hisLayerDown");
    return 1;
}

int32_t CSLayerPage::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmSelectionChanged && message.sender == &m_list) {
        // A stale announcement (the selection moved on since) changes nothing.
        const auto row = static_cast<int32_t>(message.p1);
        if (row == m_list.m_selected) SelectRowLayer(row);
    } else if (message.code == kSmMenuCommand) {
        if (message.p1 == kCmdBlankLayer) AddBlankLayer();
        else if (message.p1 == kCmdLayerFromFile) LoadLayerFromFile();
    } else if (message.code == kSmPanelClicked && message.sender == &m_buttons) {
        switch (message.p1) {
        case kLayerNew: ShowNewLayerMenu(); break;
        case kLayerDelete: DeleteActiveLayer(); break;
        case kLayerMerge: MergeActiveDown(); break;
        case kLayerRename: RenameActiveLayer(); break;
        case kLayerSave: SaveActiveLayer(); break;
        case kLayerUp: MoveActiveLayer(true); break;
        case kLayerDown: MoveActiveLayer(false); break;
        default: break;
        }
        DeselectTool();
        m_buttons.OnCaptureLost();
    }
    return CSTabPage::OnMessage(message);
}
