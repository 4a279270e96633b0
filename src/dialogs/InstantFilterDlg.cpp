/*
 * Shows a folder of schemes as thumbnails and applies the selected one to the layer. FillList
 * scans m_currentFolder into m_entries, fills m_list in the same order and tries each usable
 * scheme on the small m_preview picture. A selection or a slider move requests a computation, and
 * StartCompute then copies the scheme into m_runScheme, which the thread reads, so the entries can
 * be replaced independently. Entries and list items are matched by index alone, so both must
 * change together.
 */
#include "dialogs/InstantFilterDlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "algorithms/ImageSize.h"
#include "core/ColorConvert.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "core/ImageCodec.h"
#include "dialogs/DialogControls.h"
#include "output/SchemeCheck.h"
#include "platform/Utf.h"
#include "ui/UIResources.h"

namespace {

constexpr const char16_t* kExtension = u"bvscm";

// Folds only A to Z. Accented capitals stay as they are, and since their codes lie above z, such
// names sort after the plain letters.
std::u16string Lower(std::u16string text)
{
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

bool IsFolder(const CInstantFilterDlg::Entry& e)
{
    return e.scheme->folderFlag != 0;
}

// Folders before schemes, each by display name without regard to case.
bool EntryBefore(const CInstantFilterDlg::Entry& a, const CInstantFilterDlg::Entry& b)
{
    // When the kinds differ, a comes first exactly if it is the folder; names are compared only
    // within one kind.
    if (IsFolder(a) != IsFolder(b)) return IsFolder(a);
    return Lower(a.scheme->displayName) < Lower(b.scheme->displayName);
}

// A folder is held as a scheme with the flag set and no steps, so one entry type serves the whole
// list. Callers pass a path that ends in a slash, because FillList appends file names to it
// directly.
std::unique_ptr<SchemeDefinition> FolderEntry(const std::u16string& path, const std::u16string& name)
{
    auto entry = std::make_unique<SchemeDefinition>();
    entry->path = path;
    entry->displayName = name;
    entry->folderFlag = 1;
    return entry;
}

}  // namespace

bool SchemeKeepsShape(const SchemeDefinition& scheme)
{
    // Only the two rotation steps count here, as they swap width and height. Size steps need no
    // test, since the runs leave them out through m_keepSize. A scheme without steps passes.
    return std::none_of(scheme.steps.begin(), scheme.steps.end(), [](const SchemeStep& s) {
        return s.stepType == kStepRotateRight || s.stepType == kStepRotateLeft;
    });
}

CInstantFilterDlg::CInstantFilterDlg() = default;

CInstantFilterDlg::~CInstantFilterDlg()
{
    // The thread may be reading m_runScheme, so it has to end before the steps are cleared.
    if (IsComputing()) WaitForAlgorithmThread(true);
    FreeEntries();
    ClearSchemeSteps(m_runScheme.steps);
    FreeImageBuffer(m_folderPicture);
    FreeImageBuffer(m_unknownPicture);
    FreeImageBuffer(m_preview);
}

void CInstantFilterDlg::Release(int32_t flag)
{
    if (IsComputing()) WaitForAlgorithmThread(true);
    FreeEntries();
    ClearSchemeSteps(m_runScheme.steps);
    CFilterDialog::Release(flag);
}

void CInstantFilterDlg::FreeEntries()
{
    // The step lists are cleared explicitly before their definitions go, so entries should be
    // dropped through this method and not by clearing the vector.
    for (Entry& e : m_entries) ClearSchemeSteps(e.scheme->steps);
    m_entries.clear();
}

int32_t CInstantFilterDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (!SetupSlider(*this, kInstantAmountSlider, 1, 100, 100)) return 0;
    CDialogControl* separator = GetControl(kInstantSeparator);
    if (separator == nullptr) return 0;
    m_listRect = {10, separator->m_top + separator->Height() + 10, m_controlsWidth - 10, Height() - 60};
    // The size is a placeholder; the real rectangle is set after the list has been filled.
    if (!m_list.Create(m_window, this, kInstantListId, 0, 0, 100, 100, 2)) return 0;
    AddChild(&m_list);
    m_list.m_itemMotion = 0;
    if (m_rootFolder.empty()) m_rootFolder = GetUIResources().programFolder + u"Schemes/";
    // The closing slash matters to OpenFolder's prefix test: without it a neighbour such as
    // Schemes2 would count as lying inside Schemes.
    if (m_rootFolder.back() != u'/') m_rootFolder.push_back(u'/');
    m_currentFolder = m_rootFolder;
    m_chosenPath.clear();
    m_chosenName.clear();
    if (!LoadImageFile(std::u16string_view(GetSkinPath(u"folderthumb.png")), m_folderPicture) ||
        !LoadImageFile(std::u16string_view(GetSkinPath(u"unknownthumb.png")), m_unknownPicture))
        return 0;
    // The thumbnails' photo: the before image at 200 pixels on its longer side.
    const int32_t w = m_before.width, h = m_before.height;
    if (w <= 0 || h <= 0) return 0;
    // 4000 x 3000 becomes 200 x 150 and 3000 x 4000 becomes 150 x 200. For 4000 x 10 the short
    // side would come out as 0, so it is raised to 1.
    const int32_t pw = w > h ? kInstantPreviewSide : std::max(1, w * kInstantPreviewSide / h);
    const int32_t ph = w > h ? std::max(1, h * kInstantPreviewSide / w) : kInstantPreviewSide;
    CImageSize sizer;
    sizer.m_rangeStart = -1;
    if (!CImageSize::ResizeArea(sizer, m_before, m_preview, pw, ph)) return 0;
    // The result is not looked at: with an unreadable root folder the dialog still opens, with an
    // empty list.
    FillList();
    m_list.SetRect(m_listRect.left, m_listRect.top, m_listRect.right - m_listRect.left,
                   m_listRect.bottom - m_listRect.top);
    m_list.Layout(true);
    return 1;
}

std::u16string CInstantFilterDlg::ParentFolder(const std::u16string& folder)
{
    if (folder.empty()) return folder;
    size_t end = folder.size() - 1;
    // Steps over the closing slash, so the search finds the one before the last name:
    // /a/Schemes/Warm/ gives /a/Schemes/. A path without any slash is returned as it is.
    if (folder[end] == u'/' && end > 0) --end;
    const size_t cut = folder.find_last_of(u'/', end);
    return cut == std::u16string::npos ? folder : folder.substr(0, cut + 1);
}

int32_t CInstantFilterDlg::FillList()
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder(platform::ToUtf8(m_currentFolder));
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // Nothing has been replaced yet, so the old entries and list stay valid; OpenFolder relies on
    // this.
    if (error) return 0;
    std::vector<Entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        // An error in the middle ends the scan but keeps the entries found so far.
        if (error) break;
        const std::u16string name = platform::ToUtf16(it->path().filename().string());
        if (name.empty() || name[0] == u'.') continue;
        std::error_code kindError;
        if (it->is_directory(kindError)) {
            entries.push_back({FolderEntry(m_currentFolder + name + u"/", name), false});
            continue;
        }
        const size_t dot = name.find_last_of(u'.');
        // The extension is compared without regard to case: Warm.BVSCM is accepted and shown as
        // Warm.
        if (dot == std::u16string::npos || Lower(name.substr(dot + 1)) != kExtension) continue;
        auto scheme = std::make_unique<SchemeDefinition>();
        if (!LoadAutomationScheme(m_currentFolder + name, *scheme)) continue;
        scheme->displayName = name.substr(0, dot);
        // A scheme that fails the check is still listed, with the unknown picture, but it gets no
        // thumbnail and StartCompute refuses it.
        const bool usable = CheckSchemeSteps(*scheme) != 0;
        entries.push_back({std::move(scheme), usable});
    }
    // Offered only below the root. The dot sorts before digits and letters, so this entry comes
    // ahead of folders whose names start with those.
    if (m_currentFolder != m_rootFolder) entries.push_back({FolderEntry(ParentFolder(m_currentFolder), u".."), false});
    std::stable_sort(entries.begin(), entries.end(), EntryBefore);

    // The running scheme reads its private copy, never the entries; the list
    // is rebuilt once the thread is idle all the same.
    WaitForAlgorithmThread(false);
    FreeEntries();
    m_entries = std::move(entries);
    m_list.ClearAll();
    for (const Entry& e : m_entries) {
        // Added in the order of m_entries, because the index of a list message is used directly as
        // an index into that vector.
        m_list.AddItem(e.scheme->displayName, IsFolder(e) ? &m_folderPicture : &m_unknownPicture);
    }
    // Thumbnails report no progress: the dialog stops receiving until its
    // next run (an end report still on its way is handled without it).
    if (!IsComputing()) StopReceiving();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!IsFolder(m_entries[i]) && m_entries[i].usable) MakeThumbnail(i);
    }
    m_list.SetViewMode(kListThumbs);
    // Without motion the cells stand where they belong at once, so that a
    // click before the first frame finds them.
    m_list.Layout(true);
    m_list.MarkDirty();
    return 1;
}

int32_t CInstantFilterDlg::MakeThumbnail(size_t index)
{
    if (index >= m_entries.size() || !m_preview.HasPixels()) return 0;
    CAutomationScheme runner;
    ScopedImage<ImageBGRA16> result;
    runner.SetImages(&m_preview, result.get(), m_entries[index].scheme.get());
    runner.m_scheme = m_entries[index].scheme.get();
    // Thumbnails show the full effect, whatever the amount slider says.
    runner.m_strength = 100;
    runner.m_keepSize = 1;
    if (!runner.Run()) return 0;
    ImageBGRA8 picture{};
    if (!ConvertImageToBGRA8New(picture, *result)) {
        FreeImageBuffer(picture);
        return 0;
    }
    CListItem* item = m_list.GetItem(static_cast<int32_t>(index));
    if (item == nullptr) {
        FreeImageBuffer(picture);
        return 0;
    }
    {
        // The picture is exchanged under the list's lock, so that code holding the same lock never
        // meets a freed image. The item owns the buffer from here on, while the failure paths
        // above free it themselves.
        platform::CSingleLock lock(m_list.m_lock);
        FreeImageBuffer(item->image);
        item->image = picture;
        // Scaled copies were made from the former image and would go on showing it.
        item->FreeScaledImages();
        item->dirty = 1;
    }
    m_list.MarkDirty();
    return 1;
}

void CInstantFilterDlg::OpenFolder(const std::u16string& folder)
{
    const std::u16string previous = m_currentFolder;
    // Copied before anything else because folder may refer to the path inside an entry, which
    // FillList frees; it must not be read after that call.
    m_currentFolder = folder;
    // Never above the root.
    if (m_currentFolder.size() < m_rootFolder.size() ||
        m_currentFolder.compare(0, m_rootFolder.size(), m_rootFolder) != 0)
        m_currentFolder = m_rootFolder;
    // A folder that cannot be read keeps the list it replaces.
    if (!FillList()) m_currentFolder = previous;
}

int32_t CInstantFilterDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmSliderMoved:
        RequestCompute();
        break;
    case kSmListSelection:
    case kSmListActivated: {
        if (message.sender != &m_list) break;
        const auto index = static_cast<size_t>(message.p1);
        if (message.p1 < 0 || index >= m_entries.size()) break;
        if (!IsFolder(m_entries[index])) {
            // Selecting and activating a scheme both apply it, whereas a folder reacts to
            // activation only.
            RequestCompute();
        } else if (message.code == kSmListActivated) {
            OpenFolder(m_entries[index].scheme->path);
            // The entries have just been replaced, so the index in this message no longer fits and
            // the base class does not get it.
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return CFilterDialog::OnMessage(message);
}

void CInstantFilterDlg::StartCompute()
{
    if (m_live == nullptr) return;
    const int32_t index = m_list.GetFirstSelectedIndex();
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return;
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    // A refused entry starts no run and leaves the former choice in place. Shape matters because
    // the result goes into m_live, whose size belongs to the layer.
    if (IsFolder(entry) || !entry.usable || !SchemeKeepsShape(*entry.scheme)) return;
    // Rewrites the scheme the thread reads, so no run may be using it at this point.
    ClearSchemeSteps(m_runScheme.steps);
    m_runScheme.folderFlag = 0;
    m_runScheme.steps = entry.scheme->steps;
    m_runScheme.path = entry.scheme->path;
    m_runScheme.displayName = entry.scheme->displayName;
    // Noted here and not on selection, so OnOK records the scheme last handed to a run, not merely
    // one that was clicked.
    m_chosenPath = entry.scheme->path;
    m_chosenName = entry.scheme->displayName;
    m_algorithm.m_strength = SliderValue(*this, kInstantAmountSlider);
    // The layer keeps its size: image-size steps are left out.
    m_algorithm.m_keepSize = 1;
    StartRun(&m_algorithm, &m_before, m_live, &m_runScheme, 0);
}

int32_t CInstantFilterDlg::OnOK()
{
    // Nothing chosen yet: OK waits for a scheme.
    if (m_chosenPath.empty()) return 0;
    if (!CFilterDialog::OnOK()) return 0;
    if (!m_autoDocument || m_historyTarget == nullptr) return 1;
    const bool replayable = IsReplayable();
    // The step's data is the scheme's path, not its steps. The size counts the closing zero: 10
    // characters take 22 bytes. When the result cannot be replayed, only the name is recorded,
    // with type 0 and no data.
    HistoryAddStep(*m_historyTarget, kHistoryLayer, -1, m_chosenName.c_str(), replayable ? 1 : 0,
                   replayable ? kStepApplyScheme : 0, replayable ? m_chosenPath.c_str() : nullptr,
                   replayable ? static_cast<uint32_t>((m_chosenPath.size() + 1) * sizeof(char16_t)) : 0u);
    return 1;
}
