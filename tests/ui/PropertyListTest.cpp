// The property list: typed rows and how they show, which rows edit inline,
// commits with their checks and messages, choices through the menu, the
// pointer (edit, close, tip, cursor) and what a frame draws.
#include <gtest/gtest.h>

#include <algorithm>

#include "SpriteTestKit.h"
#include "platform/WindowEvents.h"
#include "ui/PropertyList.h"
#include "ui/STip.h"
#include "ui/TextRender.h"

namespace {

class CTestPropertyList : public CSPropertyList {
public:
    void ShowError(std::u16string_view text) override { errors.emplace_back(text); }
    std::vector<std::u16string> errors;
};

struct PropRig {
    explicit PropRig(int32_t width = 300, int32_t height = 200)
    {
        SetTreeAnimationEnabled(false);
        SetMenuAnimationEnabled(false);
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 600, 400);
        list = std::make_unique<CTestPropertyList>();
        list->m_inputFlags = kSpriteTakesInput;
        created = list->Create(rig.window.get(), parent, 7, kLeft, kTop, kLeft + width, kTop + height, 1);
        parent->AddChild(list.get());
        list->SetRect(kLeft, kTop, width, height);
    }
    ~PropRig()
    {
        SetTreeAnimationEnabled(true);
        SetMenuAnimationEnabled(true);
        list->Release(0);
        SetProgramFolder(u"");
    }
    void Attach() { list->SetRoot(&root); }
    CPropItem* Row(size_t i) const { return dynamic_cast<CPropItem*>(list->m_rows.at(i).node); }
    CPropItem* Last() const { return dynamic_cast<CPropItem*>(root.children.back()); }
    // A window-level press on the value column of a row (through routing).
    void ClickValue(int32_t row, int32_t x = 200)
    {
        const int32_t y = kTop + row * list->m_rowHeight + list->m_rowHeight / 2 - list->m_scrollOffset;
        rig.Script(platform::EventType::MouseMove, kLeft + x, y);
        rig.Script(platform::EventType::LButtonDown, kLeft + x, y);
        rig.Script(platform::EventType::LButtonUp, kLeft + x, y);
    }
    void Type(std::u16string_view text)
    {
        rig.host.ScriptText(text);
        rig.host.PumpPending();
    }
    std::vector<SpriteMessage> Pump()
    {
        rig.host.PumpPending();
        auto out = parent->messages;
        parent->messages.clear();
        return out;
    }
    std::vector<SpriteMessage> Posted(int32_t code)
    {
        std::vector<SpriteMessage> out;
        for (const SpriteMessage& m : Pump()) {
            if (m.code == code) out.push_back(m);
        }
        return out;
    }

    static constexpr int32_t kLeft = 20;
    static constexpr int32_t kTop = 30;
    WindowRig rig;
    CProbeSprite* parent = nullptr;
    std::unique_ptr<CTestPropertyList> list;
    CTreeNode root;
    int32_t created = 0;
};

SystemTime Date(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s)
{
    SystemTime t{};
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

}  // namespace

TEST(PropertyList, AddedRowsShowTheirTypedValues)
{
    PropRig r;
    ASSERT_EQ(r.created, 1);
    CSPropertyList& l = *r.list;
    CTreeNode& p = r.root;
    struct Case {
        const char* name;
        std::function<int32_t()> add;
        int32_t type;
        std::u16string text;
        uint8_t hasValue;
    };
    const Case cases[] = {
        {"unsigned", [&] { return l.AddUIntItem(&p, 2, u"w", 4000000000u, 0, 0); }, kPropUnsigned, u"4000000000", 1},
        {"unsigned missing", [&] { return l.AddUIntItem(&p, 17, u"iso", 0xFFFF, 0xFFFF, 1); }, kPropUnsigned, u"65535", 0},
        {"signed", [&] { return l.AddIntItem(&p, 4, u"len", -5, 0, 0); }, kPropSigned, u"-5", 1},
        {"rational 10/2000", [&] { return l.AddRationalItem(&p, 16, u"t", 10, 2000, 0); }, kPropRational, u"1/200", 1},
        {"rational 10/25", [&] { return l.AddRationalItem(&p, 16, u"t", 10, 25, 0); }, kPropRational, u"10/25", 1},
        {"rational 28/10", [&] { return l.AddRationalItem(&p, 15, u"f", 28, 10, 0); }, kPropRational, u"2.8", 1},
        {"rational 1/1", [&] { return l.AddRationalItem(&p, 15, u"f", 1, 1, 0); }, kPropRational, u"1/1", 1},
        {"rational zero", [&] { return l.AddRationalItem(&p, 19, u"b", 0, 10, 0); }, kPropRational, u"0", 1},
        {"rational negative", [&] { return l.AddRationalItem(&p, 19, u"b", -7, 10, 0); }, kPropRational, u"-7/10", 1},
        {"rational missing", [&] { return l.AddRationalItem(&p, 19, u"b", 0, 0, 1); }, kPropRational, u"0", 0},
        {"text", [&] { return l.AddTextItem(&p, 6, u"make", u"Canon", 0); }, kPropText, u"Canon", 1},
        {"text forced", [&] { return l.AddTextItem(&p, 9, u"desc", u"", 1); }, kPropText, u"", 0},
        {"date", [&] { return l.AddDateItem(&p, 12, u"d", Date(2009, 3, 7, 0, 5, 9), 0); }, kPropText, u"2009-03-07", 1},
        {"date and time", [&] { return l.AddDateItem(&p, 12, u"d", Date(2009, 3, 7, 8, 5, 9), 0); }, kPropText,
         u"2009-03-07 08:05:09", 1},
        {"date missing", [&] { return l.AddDateItem(&p, 12, u"d", Date(0, 3, 7, 8, 5, 9), 1); }, kPropText, u"Unknown", 0},
        {"choice", [&] { return l.AddChoiceItem(&p, 21, u"flash", u"No^0|Yes^1", 1, 0); }, kPropChoice, u"Yes", 1},
        {"choice missing", [&] { return l.AddChoiceItem(&p, 21, u"flash", u"No^0|Yes^1", -1, 1); }, kPropChoice, u"", 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.add(), 1) << c.name;
        const CPropItem* item = r.Last();
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->parent, &p) << c.name;
        EXPECT_EQ(item->m_type, c.type) << c.name;
        EXPECT_EQ(item->m_valueText, c.text) << c.name;
        EXPECT_EQ(item->m_hasValue, c.hasValue) << c.name;
        EXPECT_EQ(item->m_editable, 0) << c.name;
        EXPECT_EQ(item->m_enabled, 1) << c.name;
    }
    EXPECT_EQ(dynamic_cast<CPropItem*>(p.children[0])->m_rangeSecond, 0xFFFFFE);
    EXPECT_EQ(dynamic_cast<CPropItem*>(p.children[0])->m_propertyId, 2);
    EXPECT_EQ(dynamic_cast<CPropItem*>(p.children[0])->Text(), u"w");

    // Missing values add nothing unless asked; nothing is added without a parent.
    const size_t count = p.children.size();
    EXPECT_EQ(l.AddUIntItem(&p, 1, u"x", 7, 7, 0), 0);
    EXPECT_EQ(l.AddIntItem(&p, 1, u"x", 0, 0, 0), 0);
    EXPECT_EQ(l.AddTextItem(&p, 1, u"x", u"", 0), 0);
    EXPECT_EQ(l.AddDateItem(&p, 1, u"x", Date(0, 1, 1, 0, 0, 0), 0), 0);
    EXPECT_EQ(l.AddChoiceItem(&p, 1, u"x", u"a^1", -1, 0), 0);
    EXPECT_EQ(l.AddRationalItem(&p, 1, u"x", 5, 0, 0), 0);
    EXPECT_EQ(l.AddTextItem(nullptr, 1, u"x", u"y", 1), 0);
    EXPECT_EQ(p.children.size(), count);
}

TEST(PropertyList, ChoiceListsParseCutAndStop)
{
    const std::u16string n62(62, u'a'), n63(63, u'b');
    struct Case {
        const char* name;
        std::u16string list;
        std::vector<std::pair<int32_t, std::u16string>> options;
    } cases[] = {
        {"plain", u"Auto^0|Manual^1", {{0, u"Auto"}, {1, u"Manual"}}},
        {"62 stay whole, 63 cut", n62 + u"^5|" + n63 + u"^6", {{5, n62}, {6, std::u16string(61, u'b') + u".."}}},
        {"stops at an entry without a caret", u"A^1|broken|C^3", {{1, u"A"}}},
        {"signed values, trailing bar", u"minus^-1000|x^ 42|", {{-1000, u"minus"}, {42, u"x"}}},
        {"empty", u"", {}},
        {"only the first 1023 units", std::u16string(1018, u'z') + u"^1|QQQ^2", {{1, std::u16string(61, u'z') + u".."}}},
    };
    for (const Case& c : cases) {
        CPropItem item;
        item.SetChoiceList(u"old^9");
        EXPECT_EQ(item.SetChoiceList(c.list), static_cast<int32_t>(c.options.size())) << c.name;
        ASSERT_EQ(item.m_options.size(), c.options.size()) << c.name;
        for (size_t i = 0; i < c.options.size(); ++i) {
            EXPECT_EQ(item.m_options[i].value, c.options[i].first) << c.name;
            EXPECT_EQ(item.m_options[i].text, c.options[i].second) << c.name;
        }
    }
}

TEST(PropertyList, InlineEditingDependsOnTypeRangeAndFlags)
{
    PropRig r;
    CSPropertyList& l = *r.list;
    struct Case {
        const char* name;
        int32_t type, first, second;
        uint8_t editable, enabled;
        int32_t mode;
    } cases[] = {
        {"unsigned full range", kPropUnsigned, 0, 0xFFFFFE, 1, 1, kPropEditInline},
        {"unsigned other range", kPropUnsigned, 0, 0xFFFF, 1, 1, kPropEditNotEditable},
        {"signed full range", kPropSigned, -2147483647, 2147483647, 1, 1, kPropEditInline},
        {"signed positive range", kPropSigned, 0, 2147483647, 1, 1, kPropEditInline},
        {"signed small range", kPropSigned, -5, 5, 1, 1, kPropEditNotEditable},
        {"rational", kPropRational, 0, 0, 1, 1, kPropEditInline},
        {"text", kPropText, 255, 3, 1, 1, kPropEditInline},
        {"choice", kPropChoice, 0, 0, 1, 1, kPropEditChoice},
        {"not editable", kPropText, 255, 3, 0, 1, kPropEditNotEditable},
        {"disabled", kPropText, 255, 3, 1, 0, kPropEditNotEditable},
    };
    l.AddTextItem(&r.root, 1, u"row", u"value", 0);
    l.AddTextItem(&r.root, 2, u"other", u"x", 0);
    r.Attach();
    CPropItem* item = r.Row(0);
    for (const Case& c : cases) {
        item->m_type = c.type;
        item->m_rangeFirst = c.first;
        item->m_rangeSecond = c.second;
        item->m_editable = c.editable;
        item->m_enabled = c.enabled;
        item->SetChoiceList(u"a^1");
        l.BeginEdit(0);
        EXPECT_EQ(l.m_editMode, c.mode) << c.name;
        EXPECT_EQ(l.m_editedRow, item) << c.name;
        EXPECT_EQ(l.m_inlineEditor.m_visible != 0, c.mode == kPropEditInline) << c.name;
        l.m_choiceMenu.Close(false);
        l.BeginEdit(-1);
        EXPECT_EQ(l.m_editedRow, nullptr) << c.name;
        EXPECT_EQ(l.m_inlineEditor.m_visible, 0) << c.name;
    }
}

TEST(PropertyList, CommitChecksAndStoresTypedValues)
{
    PropRig r;
    CTestPropertyList& l = *r.list;
    l.AddUIntItem(&r.root, 1, u"u", 7, 0, 0);
    l.AddIntItem(&r.root, 2, u"s", 7, 0, 0);
    l.AddRationalItem(&r.root, 3, u"q", 1, 2, 0);
    l.AddTextItem(&r.root, 4, u"t", u"old", 0);
    for (CTreeNode* n : r.root.children) dynamic_cast<CPropItem*>(n)->m_editable = 1;
    r.Attach();
    r.Pump();
    struct Case {
        const char* name;
        int32_t row;
        std::u16string typed;
        std::u16string stored;  // empty: refused
        const char16_t* error;  // key of the message, or the range numbers
    } cases[] = {
        {"letters", 0, u"abc", u"", u"This is not a valid number."},
        {"plus and letters", 0, u"+abc", u"0", nullptr},
        {"empty", 0, u"", u"0", nullptr},
        {"digits then letters", 0, u"12ab", u"12", nullptr},
        {"unsigned largest", 0, u"16777214", u"16777214", nullptr},
        {"unsigned above range", 0, u"16777215", u"", u"16777215"},
        {"unsigned negative", 0, u"-1", u"", u"-1"},
        {"signed smallest", 1, u"-2147483647", u"-2147483647", nullptr},
        {"signed below range", 1, u"-2147483648", u"", u"-2147483648"},
        {"signed far out of range", 1, u"99999999999", u"", u"99999999999"},
        {"rational 1/250", 2, u"1/250", u"1/250", nullptr},
        {"rational 0.004", 2, u"0.004", u"1/250", nullptr},
        {"rational 3/2", 2, u"3/2", u"1.5", nullptr},
        {"rational 1", 2, u"1", u"10000/10000", nullptr},
        {"rational 2/3", 2, u"2/3", u"6667/10000", nullptr},
        {"rational zero", 2, u"0", u"0", nullptr},
        {"rational negative", 2, u"-0.7", u"-7000/10000", nullptr},
        {"rational over zero", 2, u"1/0", u"", u"This is not a valid number."},
        {"rational letters", 2, u"x", u"", u"This is not a valid number."},
        {"rational empty", 2, u"", u"", u"This is not a valid number."},
        {"rational beyond the fraction", 2, u"-1e9", u"", u"This is not a valid number."},
        {"text", 3, u"Zeiss \"Ikon\"", u"Zeiss \"Ikon\"", nullptr},
        {"text emptied", 3, u"", u"", nullptr},
    };
    for (const Case& c : cases) {
        CPropItem* item = r.Row(static_cast<size_t>(c.row));
        const std::u16string before = item->m_valueText;
        l.errors.clear();
        l.BeginEdit(c.row);
        ASSERT_EQ(l.m_activeEditor, &l.m_inlineEditor) << c.name;
        l.m_inlineEditor.SetTextValue(c.typed);
        l.BeginEdit(-1);
        const bool refused = c.stored.empty() && c.error != nullptr;
        if (refused) {
            EXPECT_EQ(item->m_valueText, before) << c.name;
            ASSERT_EQ(l.errors.size(), 1u) << c.name;
            EXPECT_NE(l.errors[0].find(c.error), std::u16string::npos) << c.name;
        } else {
            EXPECT_EQ(item->m_valueText, c.stored) << c.name;
            EXPECT_TRUE(l.errors.empty()) << c.name;
        }
        EXPECT_EQ(l.m_inlineEditor.m_visible, 0) << c.name;
        EXPECT_NE(r.rig.window->GetFocusSprite(), &l.m_inlineEditor) << c.name;
        // Message 5 comes at every attempt, refused or not, without a sender.
        auto posted = r.Posted(kSmPropertyCommitted);
        ASSERT_EQ(posted.size(), 1u) << c.name;
        EXPECT_EQ(posted[0].p1, 0) << c.name;
        EXPECT_EQ(posted[0].p2, reinterpret_cast<intptr_t>(item)) << c.name;
        EXPECT_EQ(posted[0].sender, nullptr) << c.name;
    }
    // The range message carries minimum, maximum and the number, in order.
    l.errors.clear();
    l.BeginEdit(0);
    l.m_inlineEditor.SetTextValue(u"-3");
    EXPECT_EQ(l.CommitEdit(), 0);
    ASSERT_EQ(l.errors.size(), 1u);
    const std::u16string& m = l.errors[0];
    const size_t a = m.find(u"0"), b = m.find(u"16777214"), n = m.find(u"-3");
    EXPECT_TRUE(a < b && b < n && n != std::u16string::npos) << platform::ToUtf8(m);
    l.BeginEdit(-1);
}

TEST(PropertyList, RowWithoutValueKeepsItUntilSomethingIsTyped)
{
    PropRig r;
    r.list->AddUIntItem(&r.root, 17, u"iso", 0xFFFF, 0xFFFF, 1);
    r.list->AddRationalItem(&r.root, 19, u"bias", 0, 0, 1);
    for (CTreeNode* n : r.root.children) dynamic_cast<CPropItem*>(n)->m_editable = 1;
    r.Attach();
    for (int32_t row : {0, 1}) {
        r.list->BeginEdit(row);
        EXPECT_EQ(r.list->m_inlineEditor.TextValue(), u"");
        r.list->BeginEdit(-1);
        EXPECT_EQ(r.Row(static_cast<size_t>(row))->m_hasValue, 0);
        EXPECT_TRUE(r.list->errors.empty());
    }
    r.list->BeginEdit(0);
    r.list->m_inlineEditor.SetTextValue(u"200");
    r.list->BeginEdit(-1);
    EXPECT_EQ(r.Row(0)->m_hasValue, 1);
    EXPECT_EQ(r.Row(0)->m_valueText, u"200");
}

TEST(PropertyList, ClickOpensTheEditorWhereTypingIsFiltered)
{
    PropRig r;
    CTestPropertyList& l = *r.list;
    CTreeNode* group = r.root.AddChild(new CPropItem());
    group->SetText(u"Camera");
    group->expanded = 1;
    l.AddUIntItem(group, 17, u"ISO", 100, 0xFFFF, 0);
    l.AddTextItem(group, 6, u"Maker", u"Canon", 0);
    l.AddRationalItem(group, 16, u"Exposure", 1, 125, 0);
    l.AddTextItem(group, 8, u"Software", u"v1", 0);
    for (int i = 0; i < 3; ++i) dynamic_cast<CPropItem*>(group->children[static_cast<size_t>(i)])->m_editable = 1;
    r.Attach();
    r.rig.Frame();
    r.Pump();

    // A press on the value of the ISO row (row 1, depth 2) selects it and opens the editor there.
    r.ClickValue(1);
    EXPECT_EQ(l.m_selected, 1);
    ASSERT_EQ(l.m_activeEditor, &l.m_inlineEditor);
    EXPECT_EQ(l.m_editedRow, r.Row(1));
    EXPECT_EQ(l.m_inlineEditor.m_left, 100 + 2 * 12 + 1);
    EXPECT_EQ(l.m_inlineEditor.m_right, 300 - 17);
    EXPECT_EQ(l.m_inlineEditor.m_top, 20 - 2);
    EXPECT_EQ(l.m_inlineEditor.Height(), 24);
    EXPECT_EQ(r.rig.window->GetFocusSprite(), &l.m_inlineEditor);
    EXPECT_EQ(l.m_inlineEditor.TextValue(), u"100");
    auto selected = r.Posted(kSmSelectionChanged);
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected[0].p1, 1);

    // Numbers take digits and signs only.
    l.m_inlineEditor.SetTextValue(u"");
    r.Type(u"4x0.0");
    EXPECT_EQ(l.m_inlineEditor.TextValue(), u"400");
    // A press on the name column closes and commits.
    r.ClickValue(1, 40);
    EXPECT_EQ(l.m_activeEditor, nullptr);
    EXPECT_EQ(r.Row(1)->m_valueText, u"400");
    EXPECT_EQ(r.Posted(kSmPropertyCommitted).size(), 1u);
    EXPECT_NE(r.rig.window->GetFocusSprite(), &l.m_inlineEditor);

    // Rationals also take the point and the slash; texts are ASCII and 255 long.
    r.ClickValue(3);
    ASSERT_EQ(l.m_editedRow, r.Row(3));
    l.m_inlineEditor.SetTextValue(u"");
    r.Type(u"1/3a.");
    EXPECT_EQ(l.m_inlineEditor.TextValue(), u"1/3.");
    l.m_inlineEditor.SetTextValue(u"1/3");
    // With an edit open, a press on another editable row only closes it.
    r.ClickValue(2);
    EXPECT_EQ(l.m_editedRow, nullptr);
    EXPECT_EQ(r.Row(3)->m_valueText, u"1/3");
    r.ClickValue(2);
    ASSERT_EQ(l.m_editedRow, r.Row(2));
    EXPECT_EQ(l.m_inlineEditor.m_maxLength, 255);
    r.Row(2)->m_rangeFirst = 10;  // a shorter limit of the caller's
    r.ClickValue(0, 40);
    r.ClickValue(2);
    EXPECT_EQ(l.m_inlineEditor.m_maxLength, 10);
    r.Row(2)->m_rangeFirst = 1000;  // never beyond the value field
    r.ClickValue(0, 40);
    r.ClickValue(2);
    EXPECT_EQ(l.m_inlineEditor.m_maxLength, 255);
    l.m_inlineEditor.SetTextValue(u"");
    r.Type(u"Le\u00efca");
    EXPECT_EQ(l.m_inlineEditor.TextValue(), u"Leca");

    // Read-only and disabled rows do not edit; the press still closes an open edit.
    r.ClickValue(4);
    EXPECT_EQ(l.m_editedRow, nullptr);
    EXPECT_EQ(r.Row(2)->m_valueText, u"Leca");
    r.ClickValue(4);
    EXPECT_EQ(l.m_editedRow, nullptr);
    r.Row(1)->m_enabled = 0;
    r.ClickValue(1);
    EXPECT_EQ(l.m_editedRow, nullptr);
}

TEST(PropertyList, WheelThatScrollsClosesTheEditLikeAPressOnTheScrollBar)
{
    PropRig r(300, 100);  // five rows show; twelve scroll
    CTestPropertyList& l = *r.list;
    for (int32_t i = 0; i < 12; ++i) l.AddUIntItem(&r.root, i, u"row", static_cast<uint32_t>(i), 0xFFFF, 0);
    for (CTreeNode* n : r.root.children) dynamic_cast<CPropItem*>(n)->m_editable = 1;
    r.Attach();
    r.rig.Frame();
    r.Pump();

    r.ClickValue(1);
    ASSERT_EQ(l.m_activeEditor, &l.m_inlineEditor);
    l.m_inlineEditor.SetTextValue(u"77");
    const int32_t editorTop = l.m_inlineEditor.m_top;
    // Scrolling up at the top moves nothing: the editor still covers its row.
    l.OnMouseWheel(200, 30, 120);
    EXPECT_EQ(l.m_scrollOffset, 0);
    EXPECT_EQ(l.m_activeEditor, &l.m_inlineEditor);
    EXPECT_EQ(l.m_inlineEditor.m_top, editorTop);

    // Rows that move out from under the editor take the edit with them:
    // committed, editor hidden, focus back with the list.
    l.OnMouseWheel(200, 30, -40);
    EXPECT_EQ(l.m_scrollOffset, 40);
    EXPECT_EQ(l.m_activeEditor, nullptr);
    EXPECT_EQ(l.m_editedRow, nullptr);
    EXPECT_EQ(l.m_inlineEditor.m_visible, 0);
    EXPECT_NE(r.rig.window->GetFocusSprite(), &l.m_inlineEditor);
    EXPECT_EQ(r.Row(1)->m_valueText, u"77");
    EXPECT_EQ(r.Posted(kSmPropertyCommitted).size(), 1u);

    // The scroll bar's press does the same, for comparison.
    r.ClickValue(3);
    ASSERT_EQ(l.m_editedRow, r.Row(3));
    r.rig.Script(platform::EventType::LButtonDown, PropRig::kLeft + 300 - 8, PropRig::kTop + 50);
    r.rig.Script(platform::EventType::LButtonUp, PropRig::kLeft + 300 - 8, PropRig::kTop + 50);
    EXPECT_EQ(l.m_editedRow, nullptr);
}

TEST(PropertyList, RefusedNumberShowsTheMessageBoxAndKeepsTheValue)
{
    PropRig r;
    // The base class shows a real message box: answer it with Enter.
    CSPropertyList plain;
    plain.m_inputFlags = kSpriteTakesInput;
    ASSERT_EQ(plain.Create(r.rig.window.get(), r.parent, 8, 0, 250, 300, 350, 1), 1);
    r.parent->AddChild(&plain);
    CTreeNode root;
    plain.AddUIntItem(&root, 1, u"n", 5, 0, 0);
    dynamic_cast<CPropItem*>(root.children[0])->m_editable = 1;
    plain.SetRoot(&root);
    plain.BeginEdit(0);
    plain.m_inlineEditor.SetTextValue(u"x");
    ResetKeyRepeatFilter();
    r.rig.host.ScriptKey(platform::VK_RETURN);
    r.rig.host.ScriptKey(platform::VK_RETURN, false);
    EXPECT_EQ(plain.CommitEdit(), 0);
    EXPECT_LE(r.rig.host.ScriptedLeft(), 1u);  // the box took the key
    EXPECT_EQ(dynamic_cast<CPropItem*>(root.children[0])->m_valueText, u"5");
    plain.m_inlineEditor.SetTextValue(u"6");
    plain.BeginEdit(-1);
    EXPECT_EQ(dynamic_cast<CPropItem*>(root.children[0])->m_valueText, u"6");
    std::erase(r.parent->m_children, &plain);
    plain.Release(0);
}

TEST(PropertyList, ChoicesComeFromTheMenu)
{
    PropRig r;
    CTestPropertyList& l = *r.list;
    l.AddChoiceItem(&r.root, 20, u"Metering", u"Average^1|Spot^3|Spot again^3|-^-1000|Other^255", 1, 0);
    r.Last()->m_editable = 1;
    r.Attach();
    r.rig.Frame();
    r.Pump();
    r.ClickValue(0);
    EXPECT_EQ(l.m_editMode, kPropEditChoice);
    EXPECT_EQ(l.m_activeEditor, nullptr);
    ASSERT_TRUE(l.m_choiceMenu.m_visible);
    EXPECT_EQ(r.rig.window->TopPopup(), &l.m_choiceMenu);
    EXPECT_EQ(l.m_choiceMenu.m_layer, 201);
    ASSERT_EQ(l.m_choiceMenu.ItemCount(), 4u);  // the repeated command is skipped
    EXPECT_EQ(l.m_choiceMenu.Item(0).command, 1001);
    EXPECT_EQ(l.m_choiceMenu.Item(1).command, 1003);
    EXPECT_EQ(l.m_choiceMenu.Item(2).separator, 1);
    EXPECT_EQ(l.m_choiceMenu.Item(3).command, 1255);
    // The menu stands at the value area's top-left corner, in window coordinates.
    EXPECT_EQ(l.m_choiceMenu.m_left, PropRig::kLeft + 100 + 12 + 1);

    auto settle = [&] {
        for (int i = 0; i < 10 && l.m_choiceMenu.m_animationState != 0; ++i) {
            r.rig.Frame();
            r.rig.host.PumpPending();
        }
    };
    settle();
    l.m_choiceMenu.Activate(1);
    settle();
    auto posted = r.Posted(kSmPropertyCommitted);
    CPropItem* item = r.Row(0);
    EXPECT_EQ(item->m_choiceValue, 3);
    EXPECT_EQ(item->m_valueText, u"Spot");
    EXPECT_EQ(item->m_hasValue, 1);
    EXPECT_FALSE(l.m_choiceMenu.m_visible);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].p2, reinterpret_cast<intptr_t>(item));
    // A command that is no option of the row changes nothing.
    SpriteMessage stray;
    stray.code = kSmMenuCommand;
    stray.sender = &l.m_choiceMenu;
    stray.p1 = 1002;
    l.OnMessage(stray);
    EXPECT_EQ(item->m_choiceValue, 3);

    // The menu opens again for the next press, drawn, with the row's options.
    r.rig.Frame();
    r.ClickValue(0);  // closes the finished choice edit
    r.ClickValue(0);
    ASSERT_EQ(r.rig.window->TopPopup(), &l.m_choiceMenu);
    EXPECT_EQ(l.m_choiceMenu.m_dismissed, 0);
    settle();
    l.m_choiceMenu.Activate(3);
    settle();
    r.Pump();
    EXPECT_EQ(item->m_choiceValue, 255);
    EXPECT_EQ(item->m_valueText, u"Other");
}

TEST(PropertyList, FrameDrawsRowsValuesAndCutTips)
{
    PropRig r(260, 200);
    CTestPropertyList& l = *r.list;
    CTreeNode* group = r.root.AddChild(new CPropItem());
    group->SetText(u"General");
    group->expanded = 1;
    l.AddTextItem(group, 1, u"Short", u"ok", 0);
    l.AddTextItem(group, 2, u"Long", std::u16string(30, u'W'), 0);
    l.AddTextItem(group, 3, u"Emptied", u"x", 0);
    l.AddIntItem(group, 4, u"Unknown", 0, 0, 1);
    l.AddIntItem(group, 5, u"After", 9, 0, 0);
    dynamic_cast<CPropItem*>(group->children[0])->m_editable = 1;
    r.Attach();
    // An edit that empties a text must not stop the rows below from drawing.
    dynamic_cast<CPropItem*>(group->children[2])->m_valueText.clear();
    r.rig.Frame();

    const ImageBGRA8& s = l.m_surface;
    auto at = [&](int32_t x, int32_t y) { return s.Row(y)[x]; };
    // Group band brightened by 45 where nothing is drawn; rows end in grey 32 lines.
    EXPECT_EQ(at(s.width - 30, 2).r, 45);
    for (int32_t row = 1; row <= 5; ++row) {
        const Pixel8 line = at(s.width / 2, row * 20 + 19);
        EXPECT_EQ(line.r, 32) << row;
        EXPECT_EQ(line.a, 255) << row;
    }
    // The divider after the name column shades from 0x20 at its top.
    EXPECT_EQ(at(101, 20).r, 0x20);
    EXPECT_LT(at(101, 38).r, 0x20);
    // Values: shown, cut to the column, "Unknown" without a value, rows after an empty one too.
    EXPECT_TRUE(r.Row(1)->m_valueImage.HasPixels());
    EXPECT_EQ(r.Row(1)->m_valueCut, 0);
    EXPECT_EQ(r.Row(2)->m_valueCut, 1);
    EXPECT_LE(r.Row(2)->m_valueImage.width, 260 - 100 - 40);
    EXPECT_FALSE(r.Row(3)->m_valueImage.HasPixels());
    EXPECT_TRUE(r.Row(4)->m_valueImage.HasPixels());
    EXPECT_TRUE(r.Row(5)->m_valueImage.HasPixels());
    EXPECT_EQ(r.Row(1)->m_valueX, 100 + 2 * 12 + 22);
    // The edit icon of the editable row, 32 pixels from the right edge.
    bool icon = false;
    for (int32_t y = 20; y < 39; ++y) {
        for (int32_t x = s.width - 32; x < s.width - 32 + l.m_editIcon.width; ++x) icon |= at(x, y).a != 0;
    }
    EXPECT_TRUE(icon);
    // Names in three greys: editable, read-only, disabled.
    auto brightest = [&](int32_t row) {
        uint8_t top = 0;
        for (int32_t y = row * 20; y < row * 20 + 19; ++y) {
            for (int32_t x = 0; x < 100; ++x) top = std::max(top, at(x, y).r);
        }
        return top;
    };
    r.Row(5)->m_enabled = 0;
    l.MarkDirty();
    r.rig.Frame();
    // Glyph coverage decides how close a name comes to its grey.
    EXPECT_GT(brightest(1), 0xC8);
    EXPECT_LE(brightest(1), 0xEB);
    EXPECT_GT(brightest(4), 0x80);
    EXPECT_LE(brightest(4), 0xC8);
    EXPECT_GT(brightest(5), 0);
    EXPECT_LE(brightest(5), 0x80);

    // The tip shows a cut value in full; elsewhere it is hidden.
    CSTip* tip = r.rig.window->Tooltip();
    ASSERT_NE(tip, nullptr);
    const int32_t y2 = PropRig::kTop + 2 * 20 + 10;
    r.rig.Script(platform::EventType::MouseMove, PropRig::kLeft + 150, y2);
    EXPECT_EQ(tip->m_visible, 1);
    EXPECT_GT(tip->RenderedText().width, r.Row(2)->m_valueImage.width);
    EXPECT_EQ(tip->m_left, PropRig::kLeft + r.Row(2)->m_valueX - 4);
    EXPECT_EQ(tip->m_top, PropRig::kTop + r.Row(2)->m_valueY - 4);
    r.rig.Script(platform::EventType::MouseMove, PropRig::kLeft + 150, y2 - 20);
    EXPECT_EQ(tip->m_visible, 0);

    // The value under an open editor is left out, so it does not show through.
    auto valueInk = [&] {
        int32_t ink = 0;
        for (int32_t y = 21; y < 38; ++y) {
            for (int32_t x = r.Row(1)->m_valueX; x < s.width - 17; ++x) ink += at(x, y).a != 0;
        }
        return ink;
    };
    EXPECT_GT(valueInk(), 0);
    l.BeginEdit(1);
    r.rig.Frame();
    EXPECT_EQ(valueInk(), 0);
    l.BeginEdit(-1);
    r.rig.Frame();
    EXPECT_GT(valueInk(), 0);
}

TEST(PropertyList, LongValuesStopBeforeTheEditIconAndTheEdgeAtEveryDepth)
{
    PropRig r(300, 200);
    CTestPropertyList& l = *r.list;
    const std::u16string text = u"Lumera X200 with a long zoom lens and a grip";
    auto group = [](CTreeNode* parent, const char16_t* name) {
        CTreeNode* g = parent->AddChild(new CPropItem());
        g->SetText(name);
        g->expanded = 1;
        return g;
    };
    auto rows = [&](CTreeNode* parent) {
        l.AddTextItem(parent, 1, u"Read-only", text, 0);
        l.AddTextItem(parent, 2, u"Editable", text, 0);
        dynamic_cast<CPropItem*>(parent->children.back())->m_editable = 1;
    };
    rows(&r.root);
    CTreeNode* camera = group(&r.root, u"Camera");
    rows(camera);
    rows(group(camera, u"Lens"));
    r.Attach();
    r.rig.Frame();

    const ImageBGRA8& s = l.m_surface;
    for (int32_t row : {0, 1, 3, 4, 6, 7}) {
        const CPropItem* item = r.Row(static_cast<size_t>(row));
        const int32_t depth = l.m_rows[static_cast<size_t>(row)].depth;
        ASSERT_EQ(item->m_valueX, 100 + depth * 12 + 22) << row;
        ASSERT_TRUE(item->m_valueImage.HasPixels()) << row;
        EXPECT_EQ(item->m_valueCut, 1) << row;
        const int32_t end = item->m_valueX + item->m_valueImage.width;
        if (item->m_editable) {
            EXPECT_LE(end, s.width - 32) << "runs under the edit icon, row " << row;
        } else {
            EXPECT_LE(end, s.width - 17) << "runs past the value column, row " << row;
            int32_t ink = 0;
            for (int32_t y = row * 20; y < row * 20 + 19; ++y) {
                for (int32_t x = s.width - 17; x < s.width; ++x) ink += s.Row(y)[x].a != 0;
            }
            EXPECT_EQ(ink, 0) << row;
        }
    }
}

TEST(PropertyList, ValueImagesFollowTheListWidthAndTheNameColumn)
{
    const std::u16string text = u"2025-07-14 18:05:12";
    ImageBGRA8 whole{};
    int cut = 0;
    {
        PropRig probe;
        ASSERT_TRUE(RenderText(GetUIResources().kit, text, whole, nullptr, 0, 0, cut));
    }
    const int32_t full = whole.width;
    FreeImageBuffer(whole);
    // A read-only row one level deep: its value starts at 100 + 12 + 22 and
    // may run to 18 pixels before the right edge.
    const int32_t wide = 134 + full + 18 + 30, narrow = 134 + full + 18 - 30;
    PropRig r(wide, 100);
    CTestPropertyList& l = *r.list;
    l.AddTextItem(&r.root, 6, u"Taken", text, 0);
    r.Attach();
    CPropItem* item = r.Row(0);
    CSTip* tip = r.rig.window->Tooltip();
    ASSERT_NE(tip, nullptr);
    auto hover = [&] {
        r.rig.Script(platform::EventType::MouseMove, PropRig::kLeft + 10, PropRig::kTop + 10);
        r.rig.Script(platform::EventType::MouseMove, PropRig::kLeft + item->m_valueX + 5, PropRig::kTop + 10);
        return tip->m_visible != 0;
    };
    struct Step {
        const char* name;
        int32_t width;
        int32_t nameWidth;
        int32_t cut;
    } steps[] = {
        {"wide", wide, 100, 0},
        {"narrowed after the first frame", narrow, 100, 1},
        {"widened again", wide, 100, 0},
        {"wider name column", wide, 160, 1},
        {"name column back", wide, 100, 0},
    };
    for (const Step& step : steps) {
        l.SetRect(PropRig::kLeft, PropRig::kTop, step.width, 100);
        l.m_nameWidth = step.nameWidth;
        l.MarkDirty();
        r.rig.Frame();
        ASSERT_TRUE(item->m_valueImage.HasPixels()) << step.name;
        EXPECT_EQ(item->m_valueCut, step.cut) << step.name;
        if (step.cut) {
            EXPECT_LE(item->m_valueX + item->m_valueImage.width, step.width - 17) << step.name;
        } else {
            EXPECT_EQ(item->m_valueImage.width, full) << step.name;
        }
        EXPECT_EQ(hover(), step.cut != 0) << step.name;
    }
}

TEST(PropertyList, TipOfACutValueRepeatsWhatTheRowShows)
{
    // Narrow enough that every value is cut.
    PropRig r(150, 100);
    CTestPropertyList& l = *r.list;
    l.AddUIntItem(&r.root, 17, u"ISO", 0xFFFF, 0xFFFF, 1);
    l.AddChoiceItem(&r.root, 23, u"Light", u"Daylight^1|Tungsten^3", 0xFFFF, 0);
    l.AddChoiceItem(&r.root, 18, u"Program", u"Manual^1|Aperture priority^3", 3, 0);
    l.AddTextItem(&r.root, 6, u"Maker", u"Canon", 0);
    r.Attach();
    r.rig.Frame();
    CSTip* tip = r.rig.window->Tooltip();
    ASSERT_NE(tip, nullptr);
    const std::u16string shown[] = {u"Unknown", u"Unknown", u"Aperture priority", u"Canon"};
    for (int32_t row = 0; row < 4; ++row) {
        ASSERT_EQ(r.Row(static_cast<size_t>(row))->m_valueCut, 1) << row;
        r.rig.Script(platform::EventType::MouseMove, PropRig::kLeft + 120, PropRig::kTop + row * 20 + 10);
        ASSERT_EQ(tip->m_visible, 1) << row;
        ImageBGRA8 expected{};
        int cut = 0;
        ASSERT_TRUE(RenderText(GetUIResources().kit, shown[row], expected, u"Tahoma", 14, 0, cut));
        EXPECT_EQ(tip->RenderedText().width, expected.width) << row;
        FreeImageBuffer(expected);
    }
}

TEST(PropertyList, HandCursorOverEditableAndGroupRows)
{
    PropRig r;
    CTreeNode* group = r.root.AddChild(new CPropItem());
    group->SetText(u"Group");
    group->expanded = 1;
    r.list->AddTextItem(group, 1, u"editable", u"a", 0);
    r.list->AddTextItem(group, 2, u"read-only", u"b", 0);
    r.list->AddTextItem(group, 3, u"disabled", u"c", 0);
    dynamic_cast<CPropItem*>(group->children[0])->m_editable = 1;
    dynamic_cast<CPropItem*>(group->children[2])->m_editable = 1;
    dynamic_cast<CPropItem*>(group->children[2])->m_enabled = 0;
    r.Attach();
    r.rig.Frame();
    const int32_t hand = static_cast<int32_t>(platform::CursorKind::Hand);
    const int32_t arrow = static_cast<int32_t>(platform::CursorKind::Arrow);
    const int32_t expected[] = {hand, hand, arrow, arrow};
    for (int32_t row = 0; row < 4; ++row) {
        r.list->OnMouseMove(150, row * 20 + 10, 0);
        r.list->OnSetCursor(150, row * 20 + 10);
        EXPECT_EQ(r.rig.host.CurrentCursor(), expected[row]) << row;
    }
}

TEST(PropertyList, CreationNeedsTheEditIcon)
{
    PropRig r;
    const std::u16string folder = GetUIResources().programFolder;
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_BINARY_DIR "/no-such-folder/");
    CSPropertyList other;
    EXPECT_EQ(other.Create(r.rig.window.get(), r.parent, 9, 0, 0, 200, 100, 1), 0);
    other.Release(0);
    GetUIResources().programFolder = folder;
}
