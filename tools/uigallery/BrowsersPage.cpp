/*
 * Builds a page in three columns: a folder tree with its path strip above a property list and a
 * status line, then a list of thumbnails, then a picture view. Build lays out the columns from the
 * page size and stops with 0 at the first control that cannot be made. The tree nodes, property
 * rows and large picture hang on members of the page object, which the controls are given by
 * address, so the object must stay in place while they are in use. When a property is edited, the
 * page's message hook leads to OnMessage, which writes the new value into the status line.
 */
#include "BrowsersPage.h"

#include <string>

#include "core/PhotoInfo.h"
#include "ui/ListSprite.h"
#include "ui/PropertyList.h"
#include "ui/SStaticText.h"
#include "ui/PictureView.h"
#include "ui/TreeTag.h"

namespace {

// Shared by everything in the left column; the thumbnail list starts at 10 + 280 + 10 = 300.
constexpr int32_t kColumnWidth = 280;

}  // namespace

CBrowsersPage::~CBrowsersPage() { FreeImageBuffer(m_picture); }

// Meant to be called once per object: the nodes are appended to the member roots, so a second call
// would double the tree and the properties.
int32_t CBrowsersPage::Build(GalleryKit& kit, CGalleryPage* page, int32_t width, int32_t height)
{
    SetTreeAnimationEnabled(false);
    // With a height of 720 the tree ends at 288, the property list runs from 298 to 684 and the
    // status line from 692 to 712.
    const int32_t treeBottom = height * 2 / 5;
    if (!BuildTree(kit, page, treeBottom)) return 0;
    if (!BuildProperties(kit, page, treeBottom + 10, height - 36 - (treeBottom + 10))) return 0;
    // The count shows whether Label really added a control. Without this check, back() could be an
    // earlier control and the cast to CSStaticText would be wrong.
    const size_t before = kit.controls.size();
    kit.Label(page, u"Click a value to edit it.", 10, height - 28, 10 + kColumnWidth, height - 8);
    if (kit.controls.size() == before) return 0;
    m_status = static_cast<CSStaticText*>(kit.controls.back().get());
    // The hook captures this, so the object must not be moved or destroyed while the page can
    // still send messages.
    page->m_onMessage = [this](const SpriteMessage& m) { return OnMessage(m); };

    const int32_t listLeft = 10 + kColumnWidth + 10;
    const int32_t listWidth = 370;
    auto* list = kit.Place<CListSprite>(page, 52, listLeft, 10, listLeft + listWidth, height - 10);
    if (list == nullptr) return 0;
    list->SetRect(listLeft, 10, listWidth, height - 20);
    const char16_t* captions[] = {u"Lake.jpg", u"Dunes at dusk from the ridge.jpg", u"Forest.jpg",
                                  u"Plum.png", u"Sunset.jpg", u"Snow.jpg"};
    for (int i = 0; i < 12; ++i) {
        // The image is released at the end of each pass and on the early return, so the list
        // cannot rely on it after AddItem.
        ScopedImage<ImageBGRA8> img;
        if (!CreateImageBGRA8(*img, 160, 120)) return 0;
        PaintThumbnail(*img, i);
        // Twelve items share six captions: item 7 is again "Dunes at dusk from the ridge.jpg". The
        // painter gets the full index.
        list->AddItem(captions[i % 6], &*img);
    }
    list->m_itemMotion = 0;
    list->Layout(true);
    list->SelectItem(1, 3);

    if (!CreateImageBGRA8(m_picture, 1600, 1067)) return 0;
    // Painted with index 4, the same as the thumbnail called "Sunset.jpg", which is the name the
    // view is given below.
    PaintThumbnail(m_picture, 4);
    const int32_t viewLeft = listLeft + listWidth + 10;
    auto* view = kit.Place<CSPicView>(page, 53, viewLeft, 10, width - 10, height - 10);
    if (view == nullptr) return 0;
    view->SetRect(viewLeft, 10, width - 10 - viewLeft, height - 20);
    view->SetImage(&m_picture, u"Sunset.jpg");
    view->SetZoom(1.0);
    return 1;
}

// bottom is a y coordinate on the page, not a height: the tree starts at 40, so a bottom of 288
// makes it 248 high.
int32_t CBrowsersPage::BuildTree(GalleryKit& kit, CMessageSprite* page, int32_t bottom)
{
    m_treeRoot.SetText(u"Photos");
    CTreeNode* pick = nullptr;
    for (const char16_t* year : {u"2024", u"2025", u"2026"}) {
        CTreeNode* y = m_treeRoot.AddChild(new CTreeNode());
        y->SetText(year);
        for (const char16_t* m : {u"Spring", u"Summer holidays by the sea", u"Winter"}) {
            CTreeNode* c = y->AddChild(new CTreeNode());
            c->SetText(m);
            if (!pick) pick = c;
        }
    }
    // Opens the year that holds the picked node, so that its row can be seen.
    m_treeRoot.children[0]->expanded = 1;
    auto* tags = kit.Place<CSTreeTag>(page, 51, 10, 10, 10 + kColumnWidth, 34);
    auto* tree = kit.Place<CSTree>(page, 50, 10, 40, 10 + kColumnWidth, bottom);
    if (tags == nullptr || tree == nullptr) return 0;
    tree->SetRect(10, 40, kColumnWidth, bottom - 40);
    tree->SetRoot(&m_treeRoot);
    tree->SelectNode(pick, 1);
    tags->m_current = pick;
    tags->SetRect(10, 10, kColumnWidth, 24);
    return 1;
}

int32_t CBrowsersPage::BuildProperties(GalleryKit& kit, CMessageSprite* page, int32_t top, int32_t height)
{
    auto* list = kit.Place<CSPropertyList>(page, 54, 10, top, 10 + kColumnWidth, top + height);
    if (list == nullptr) return 0;
    m_properties = list;
    list->SetRect(10, top, kColumnWidth, height);
    CTreeNode* camera = m_propertyRoot.AddChild(new CTreeNode());
    CTreeNode* photo = m_propertyRoot.AddChild(new CTreeNode());
    camera->SetText(u"Camera");
    photo->SetText(u"Photo");
    camera->expanded = 1;
    photo->expanded = 1;
    // The row just added to a group.
    auto last = [](CTreeNode* group) { return static_cast<CPropItem*>(group->children.back()); };

    list->AddTextItem(camera, 0x010F, u"Maker", u"Lumera", 0);
    last(camera)->m_editable = 1;
    list->AddTextItem(camera, 0x0110, u"Model", u"Lumera X200 with a model name too long to show", 0);
    last(camera)->m_editable = 1;
    // Numerator and denominator are passed separately: 1 and 250 for 1/250, and below 28 and 10
    // for 2.8.
    list->AddRationalItem(camera, 0x829A, u"Exposure", 1, 250, 0);
    last(camera)->m_editable = 1;
    list->AddRationalItem(camera, 0x829D, u"F-number", 28, 10, 0);
    list->AddUIntItem(camera, 0x8827, u"ISO", 200, 0, 0);
    last(camera)->m_editable = 1;
    list->AddIntItem(camera, 0x9204, u"Bias steps", -2, 0, 0);
    last(camera)->m_editable = 1;
    list->AddTextItem(camera, 0xA434, u"Lens", u"", 1);

    // The fields are year, month, weekday, day, hour, minute, second and millisecond. The weekday
    // is left at 0, and the time here is 18:05:12 on the 14th.
    list->AddDateItem(photo, 0x9003, u"Taken", SystemTime{2025, 7, 0, 14, 18, 5, 12, 0}, 0);
    list->AddDateItem(photo, 0x9004, u"Digitised", SystemTime{2025, 7, 0, 15, 0, 30, 0, 0}, 0);
    // Choices are written as label^value and separated by bars. The current value is 6, so the row
    // stands at "Turned right".
    list->AddChoiceItem(photo, 0x0112, u"Orientation",
                        u"Normal^1|Turned right^6|Upside down^3|Turned left^8", 6, 0);
    last(photo)->m_editable = 1;
    list->AddUIntItem(photo, 0xA002, u"Width", 6000, 0, 0);
    last(photo)->m_enabled = 0;
    list->AddTextItem(photo, 0x010E, u"Title", u"Sunset over the dunes", 0);
    last(photo)->m_editable = 1;
    // The root is handed over last, when both groups have all their rows.
    list->SetRoot(&m_propertyRoot);
    return 1;
}

// Returns 0 for messages it does not handle and 1 for a committed property, even if no row came
// with it. The code is tested first because p2 is read as a row pointer only for that message.
int32_t CBrowsersPage::OnMessage(const SpriteMessage& message)
{
    if (message.code != kSmPropertyCommitted || m_status == nullptr) return 0;
    // The row's value text is final when the message arrives.
    const auto* row = reinterpret_cast<const CPropItem*>(message.p2);
    if (row == nullptr) return 1;
    m_status->SetText(std::u16string(row->Text()) + u": " + row->m_valueText);
    return 1;
}
