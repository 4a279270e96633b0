/*
 * Edits the keyword tags of one photo in a modal dialog. RunTagDialog gathers the catalogue's
 * tags, hands them and the path to the dialog and runs it; OnInitDialog then fills two vectors,
 * the known tags and the photo's own. Adding and removing change the photo's vector, and FillLists
 * rebuilds both list controls from the vectors, so a row number is also a vector index. Nothing
 * reaches the file until OnOK, which joins the tags, writes them and then refreshes the catalogue
 * record.
 */
#include "album/AddTagDlg.h"

#include <algorithm>
#include <cwctype>

#include "album/PhotoScanDb.h"
#include "core/PhotoMetadata.h"
#include "ui/DrawKit.h"
#include "ui/EditSprite.h"
#include "ui/MessageBox.h"
#include "ui/SButton.h"
#include "ui/STree.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kKnownList = 1013;
constexpr int32_t kTagEdit = 1014;
constexpr int32_t kCopyButton = 1015;
constexpr int32_t kAddButton = 1017;
constexpr int32_t kPhotoList = 1018;
constexpr int32_t kRemoveButton = 1020;
// Serves both as the edit field's limit and as the length beyond which CutTag shortens a tag.
constexpr int32_t kTagEditLength = 30;
constexpr int32_t kArrowWidth = 16;
constexpr int32_t kIconWarning = 3;
constexpr int32_t kTreeSelection = 3;
constexpr int32_t kEditChanged = 13;

// Falls back to the key itself, so a message without an entry in the string table still shows
// something.
const char16_t* Text(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

std::u16string Folded(std::u16string_view text)
{
    // Folds one UTF-16 unit at a time, and towlower follows the C locale, so which letters count
    // as equal depends on that locale.
    std::u16string out(text);
    for (char16_t& c : out) c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

CFlatSimpleList* ListOf(CDialogSprite& dialog, int32_t id) { return dynamic_cast<CFlatSimpleList*>(dialog.GetControl(id)); }

// The selected row of a list within count, or -1.
int32_t SelectedRow(CFlatSimpleList* list, size_t count)
{
    if (list == nullptr || list->m_selected < 0 || static_cast<size_t>(list->m_selected) >= count) return -1;
    return list->m_selected;
}

}  // namespace

std::u16string CutTag(std::u16string_view tag)
{
    // Cutting a tag that was already cut gives the same string again, so a known tag may pass
    // through here in ReadKnownTags and once more in AddTag.
    if (tag.size() <= static_cast<size_t>(kTagEditLength)) return std::u16string(tag);
    return std::u16string(tag.substr(0, kTagEditLength - 1)) + u"..";
}

std::vector<std::u16string> CatalogueTags()
{
    std::vector<std::u16string> tags;
    std::vector<std::u16string> folded;
    PhotoDatabase& db = ThePhotoDatabase();
    std::u16string path, text;
    PhotoDbForEach(db, [&](size_t offset, PhotoRecordView) {
        if (!PhotoDbGetText(db, offset, path, &text) || text.empty()) return true;
        std::vector<std::u16string> words;
        SplitTagWords(text, words);
        for (const std::u16string& word : words) {
            const std::u16string key = Folded(word);
            // The first spelling met is the one kept: with Beach in one record and beach in a
            // later one, the result holds Beach alone.
            if (std::find(folded.begin(), folded.end(), key) != folded.end()) continue;
            folded.push_back(key);
            tags.push_back(word);
        }
        return true;
    });
    std::sort(tags.begin(), tags.end(), [](const std::u16string& a, const std::u16string& b) { return Folded(a) < Folded(b); });
    return tags;
}

CAddTagDlg::CAddTagDlg() = default;

CAddTagDlg::~CAddTagDlg() { FreeImageBuffer(m_closeImage); }

void CAddTagDlg::Release(int32_t flag)
{
    CDialogSprite::Release(flag);
    m_arrows.Clear();
    FreeImageBuffer(m_closeImage);
}

int32_t CAddTagDlg::OnInitDialog()
{
    if (m_path == nullptr) return 0;
    const std::u16string skin = GetUIResources().programFolder + u"skin/";
    m_arrows.Clear();
    // Frames 1 and 2 are used below, hence at least three; with fewer the dialog does not start.
    if (!LoadImageFrames(std::u16string_view(skin + u"arrow.png"), m_arrows, kArrowWidth) || m_arrows.Count() < 3) return 0;
    auto* copy = dynamic_cast<CSButton*>(GetControl(kCopyButton));
    auto* add = dynamic_cast<CSButton*>(GetControl(kAddButton));
    auto* remove = dynamic_cast<CSButton*>(GetControl(kRemoveButton));
    auto* edit = dynamic_cast<CEditSprite*>(GetControl(kTagEdit));
    if (copy == nullptr || add == nullptr || remove == nullptr || edit == nullptr || !ListOf(*this, kKnownList) ||
        !ListOf(*this, kPhotoList))
        return 0;
    copy->SetIconImage(m_arrows[2]);
    add->SetIconImage(m_arrows[1]);
    // The close picture is optional: if it cannot be loaded, the remove button simply gets no
    // icon.
    if (LoadSkinImage(m_closeImage, skin + u"close.png")) remove->SetIconImage(m_closeImage);
    edit->m_maxLength = kTagEditLength;
    // Ties m_newTag to the edit field, so that UpdateData(1) in AddNewTag brings in the typed
    // text.
    AddDataExchange(kTagEdit, &m_newTag, kDdxString);
    ReadPhotoTags();
    ReadKnownTags();
    UpdateButtons();
    FillLists();
    return 1;
}

void CAddTagDlg::ReadPhotoTags()
{
    m_photoTags.clear();
    PhotoInfo info;
    if (!ReadPhotoInfo(info, std::u16string_view(*m_path)) || info.keywords.empty()) return;
    std::vector<std::u16string> words;
    SplitTagWords(info.keywords, words);
    // Kept at full length, unlike the known tags, so OnOK does not shorten long tags the photo
    // already had.
    for (const std::u16string& word : words) m_photoTags.push_back(word);
}

void CAddTagDlg::ReadKnownTags()
{
    m_knownTags.clear();
    for (const std::u16string& tag : m_knownSource) {
        if (!tag.empty()) m_knownTags.push_back(CutTag(tag));
    }
}

void CAddTagDlg::FillLists()
{
    if (CFlatSimpleList* known = ListOf(*this, kKnownList)) {
        known->ClearListItems();
        for (const std::u16string& tag : m_knownTags) known->AddListItem(tag, nullptr);
    }
    if (CFlatSimpleList* photo = ListOf(*this, kPhotoList)) {
        photo->ClearListItems();
        // Rows shift when a tag is removed, so the old selection must not carry over to a
        // different tag.
        photo->m_selected = -1;
        for (const std::u16string& tag : m_photoTags) photo->AddListItem(tag, nullptr);
    }
    UpdateButtons();
}

// Derives the state of the three buttons afresh from the selections and the typed text, so it must
// run after each change to either.
void CAddTagDlg::UpdateButtons()
{
    auto enable = [this](int32_t id, bool on) {
        if (CDialogControl* button = GetControl(id)) {
            button->m_enabled = on ? 1 : 0;
            button->m_opacity = on ? 255 : 100;
            button->MarkDirty();
        }
    };
    std::u16string typed;
    if (CDialogControl* edit = GetControl(kTagEdit)) edit->GetText(typed);
    enable(kCopyButton, SelectedRow(ListOf(*this, kKnownList), m_knownTags.size()) >= 0);
    enable(kAddButton, !typed.empty());
    enable(kRemoveButton, SelectedRow(ListOf(*this, kPhotoList), m_photoTags.size()) >= 0);
}

int32_t CAddTagDlg::AddTag(std::u16string_view text)
{
    // OnOK joins the tags with blanks, so a tag holding one could not be told from two tags when
    // read back.
    if (text.find(u' ') != std::u16string_view::npos) {
        ShowMessageBox(Text(u"Tagnoblank"), kIconWarning, kMessageBoxOk);
        return 0;
    }
    const std::u16string folded = Folded(text);
    for (const std::u16string& tag : m_photoTags) {
        if (Folded(tag) == folded) return 0;
    }
    m_photoTags.push_back(CutTag(text));
    FillLists();
    return 1;
}

void CAddTagDlg::AddNewTag()
{
    if (!UpdateData(1) || m_newTag.empty()) return;
    // The field is emptied only after success, so a refused tag stays there to be corrected.
    if (AddTag(m_newTag)) {
        m_newTag.clear();
        if (CDialogControl* edit = GetControl(kTagEdit)) edit->SetText(m_newTag);
        UpdateButtons();
    }
}

void CAddTagDlg::RemoveTag()
{
    const int32_t row = SelectedRow(ListOf(*this, kPhotoList), m_photoTags.size());
    if (row >= 0) m_photoTags.erase(m_photoTags.begin() + row);
    FillLists();
}

void CAddTagDlg::OnCommand(int32_t id)
{
    CDialogControl* control = GetControl(id);
    // A disabled button's command is dropped here too, whichever way it arrived.
    if (control != nullptr && !control->m_enabled) return;
    switch (id) {
    case kCopyButton: {
        const int32_t row = SelectedRow(ListOf(*this, kKnownList), m_knownTags.size());
        if (row >= 0 && !m_knownTags[static_cast<size_t>(row)].empty()) AddTag(m_knownTags[static_cast<size_t>(row)]);
        break;
    }
    case kAddButton: AddNewTag(); break;
    case kRemoveButton: RemoveTag(); break;
    default: CDialogSprite::OnCommand(id); break;
    }
}

int32_t CAddTagDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kTreeSelection || message.code == kEditChanged) UpdateButtons();
    return CDialogSprite::OnMessage(message);
}

int32_t CAddTagDlg::OnOK()
{
    std::u16string joined;
    for (const std::u16string& tag : m_photoTags) {
        // Counts the separating blank before anything is appended. Tags of 100, 100 and 60
        // characters give 100, 201 and then 262, which is past 255, so the save is refused with
        // the file untouched.
        const size_t grown = joined.size() + (joined.empty() ? 0 : 1) + tag.size();
        if (grown > kMaxTagText) {
            ShowMessageBox(Text(u"TagTooLong"), kIconWarning, kMessageBoxOk);
            return 0;
        }
        if (!joined.empty()) joined.push_back(u' ');
        joined += tag;
    }
    PhotoInfo info;
    // Read again just before writing, so that the other fields go back as the file holds them now.
    if (!ReadPhotoInfo(info, std::u16string_view(*m_path))) {
        ShowMessageBox(Text(u"AddTagFailed"), kIconWarning, kMessageBoxOk);
        return 0;
    }
    info.keywords = joined;
    if (!UpdateFileExifEdits(std::u16string_view(*m_path), info)) {
        ShowMessageBox(Text(u"AddTagFailed"), kIconWarning, kMessageBoxOk);
        return 0;
    }
    // One record of the file, the new one, with its last-write time.
    PhotoDbRefreshFile(ThePhotoDatabase(), *m_path);
    if (!UpdateData(1)) return 0;
    m_result = 1;
    return 1;
}

int32_t RunTagDialog(const std::u16string& path)
{
    CAddTagDlg dialog;
    // The dialog keeps only a pointer, and path outlives it because the dialog is local to this
    // call. Both fields must be set before the dialog is created, since OnInitDialog works from
    // them.
    dialog.m_path = &path;
    dialog.m_knownSource = CatalogueTags();
    if (!dialog.CreateFromTemplate(kTagDialogLayout)) return 0;
    return dialog.DoModal() == 1 ? 1 : 0;
}
