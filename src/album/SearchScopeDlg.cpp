/*
 * Lets the user pick scan folders in a tree of check boxes that is loaded from disk as it is
 * opened. Saved folders come in through m_folders, and OnInitDialog builds the places, marks those
 * folders and only then gives the nodes to the tree. Clicks and expansions arrive as tree messages
 * in OnMessage, which changes the marks on the nodes; the rows take their pictures from these
 * marks when drawn. OnOK reduces the marks to the topmost checked folders and writes them back to
 * m_folders.
 */
#include "album/SearchScopeDlg.h"

#include <algorithm>

#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIconError = 3, kButtonsOk = 4;

// A key missing from the string table is shown itself, so the text is never blank for want of a
// resource.
const char16_t* Text(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

// Gives paths one form so that their lengths can be compared: "/pics" becomes "/pics/", and an
// empty path becomes "/".
std::u16string WithSlash(std::u16string_view path)
{
    std::u16string p(path);
    if (p.empty() || p.back() != u'/') p.push_back(u'/');
    return p;
}

// Keeps a lone "/", so the file system root does not turn into an empty path.
std::u16string WithoutSlash(std::u16string p)
{
    while (p.size() > 1 && p.back() == u'/') p.pop_back();
    return p;
}

// Points into the shared icon list, which keeps ownership; null when the list is too short, and
// OnCreate then fails.
const ImageBGRA8* CheckPicture(bool on)
{
    ImageList& icons = GetUIResources().kit.controlIcons;
    const int index = on ? ControlIcon::kCheckOn : ControlIcon::kCheckOff;
    return index < icons.Count() ? &icons[index] : nullptr;
}

}  // namespace

// Nodes of another type are passed over without ending the walk; a null node gives false.
bool HasMarkedAncestor(const CFolderNode* node)
{
    for (const CTreeNode* n = node; n != nullptr; n = n->parent) {
        const auto* f = dynamic_cast<const CFolderNode*>(n);
        if (f != nullptr && f->mark) return true;
    }
    return false;
}

// Reaches only the nodes loaded so far. Folders loaded later get their mark in OnNodeExpanded.
void SetMarkRecursive(CFolderNode* node, uint8_t value)
{
    if (node == nullptr) return;
    node->mark = value;
    for (CTreeNode* c : node->children) SetMarkRecursive(dynamic_cast<CFolderNode*>(c), value);
}

// ---- the check tree ----

CSCheckFolderTree::CSCheckFolderTree()
{
    // A selection here only carries a click to OnMessage, which clears it at once, so it is not
    // shown.
    m_clickWaveOnSelect = 0;
    m_showSelection = 0;
}

int32_t CSCheckFolderTree::OnCreate()
{
    if (!CSTree::OnCreate()) return 0;
    return CheckPicture(false) != nullptr && CheckPicture(true) != nullptr ? 1 : 0;
}

int32_t CSCheckFolderTree::DrawRow(int32_t row)
{
    if (row >= 0 && row < RowCount()) {
        CTreeNode* node = m_rows[static_cast<size_t>(row)].node;
        // Worked out at every draw, so a change of marks needs no more than MarkDirty.
        node->icon = CheckPicture(HasMarkedAncestor(dynamic_cast<CFolderNode*>(node)));
    }
    return CSTree::DrawRow(row);
}

void CSCheckFolderTree::DrawRowHook(int32_t row, int32_t y)
{
    if (row < 0 || row >= RowCount()) return;
    const auto* node = dynamic_cast<const CFolderNode*>(m_rows[static_cast<size_t>(row)].node);
    if (node != nullptr && node->mark) DrawRowHighlight(y, m_rowHeight, 64);
}

// ---- the dialog ----

CSearchScopeDlg::CSearchScopeDlg() = default;

CSearchScopeDlg::~CSearchScopeDlg()
{
    // The tree must let go of the nodes before they are deleted; m_root is also destroyed before
    // m_tree, being declared after it.
    m_tree.SetRoot(nullptr);
    m_root.ClearTree();
}

void CSearchScopeDlg::AddRoots()
{
    m_root.DeleteChildren();
    for (const FolderRoot& r : m_roots) {
        if (r.kind != kNodeFixed) continue;
        auto* node = new CFolderNode();
        node->kind = r.kind;
        node->component = WithSlash(r.path);
        node->SetText(r.text);
        m_root.AddChild(node);
        node->LoadChildren(1);
    }
}

// Goes down one level per turn, loading as it goes. For "/home/pics/" below "/home/", a child
// "/home/" would be too short and be entered, while "/home/pics/" is as long as the target and is
// returned. Null when no child on the way holds the path.
CFolderNode* CSearchScopeDlg::FindCheckChild(CFolderNode* node, std::u16string_view path)
{
    const std::u16string target = WithSlash(path);
    for (int depth = 0; node != nullptr && depth < 4096; ++depth) {
        if (node->children.empty()) node->LoadChildren(1);
        CFolderNode* next = nullptr;
        for (CTreeNode* c : node->children) {
            auto* child = static_cast<CFolderNode*>(c);
            const std::u16string full = child->FullPath();
            if (!PathInFolder(target, full)) continue;
            if (target.size() <= full.size()) return child;
            next = child;
            break;
        }
        node = next;
    }
    return nullptr;
}

int32_t CSearchScopeDlg::MarkPath(std::u16string_view path)
{
    const std::u16string target = WithSlash(path);
    CFolderNode* found = nullptr;
    for (CTreeNode* r : m_root.children) {
        auto* place = static_cast<CFolderNode*>(r);
        const std::u16string rootPath = place->FullPath();
        if (!PathInFolder(target, rootPath)) continue;
        found = target.size() <= rootPath.size() ? place : FindCheckChild(place, target);
        // Places can overlap, such as the home folder and "/": the first one that leads to the
        // folder gets the mark, and one that fails leaves the search to the next.
        if (found != nullptr) break;
    }
    if (found == nullptr) {
        std::u16string shown(path.substr(0, 511));
        std::replace(shown.begin(), shown.end(), u'\\', u'/');
        std::u16string text = Text(u"pathnotfind");
        const size_t at = text.find(u"%s");
        // Plain replacement, not formatting, so a percent sign in a folder name does no harm.
        if (at != std::u16string::npos) text.replace(at, 2, shown);
        else text += u" " + shown;
        ShowMessageBox(text, kIconError, kButtonsOk);
        return 0;
    }
    SetMarkRecursive(found, 1);
    // Opens the way down to the folder. Siblings along it are loaded one level ahead, as
    // OnNodeExpanded does for a folder opened by hand.
    for (CTreeNode* a = found->parent; a != nullptr && a != &m_root; a = a->parent) {
        a->expanded = 1;
        for (CTreeNode* c : a->children) {
            if (c->children.empty()) static_cast<CFolderNode*>(c)->LoadChildren(1);
        }
    }
    return 1;
}

void CSearchScopeDlg::CollectChecked(const CFolderNode* node, std::vector<std::u16string>& out) const
{
    for (const CTreeNode* c : node->children) {
        const auto* child = static_cast<const CFolderNode*>(c);
        if (child->mark) {
            // Stops at the topmost mark: with "/pics" checked, "/pics/2020" is marked too, but
            // only "/pics" is listed.
            out.push_back(WithoutSlash(child->FullPath()));
        } else {
            CollectChecked(child, out);
        }
    }
}

void CSearchScopeDlg::ToggleNode(CFolderNode* node)
{
    if (node == nullptr) return;
    if (!node->mark) {
        // Checking or unchecking a folder overrides earlier choices among its loaded subfolders.
        SetMarkRecursive(node, 1);
    } else if (HasMarkedAncestor(dynamic_cast<const CFolderNode*>(node->parent))) {
        // The search starts at the parent, since the node's own mark would always be found.
        node->mark = 1;  // inside a checked folder: stays checked
    } else {
        SetMarkRecursive(node, 0);
    }
    m_tree.MarkDirty();
}

void CSearchScopeDlg::OnNodeExpanded(CFolderNode* node)
{
    if (node == nullptr) return;
    if (node->expanded) {
        for (CTreeNode* c : node->children) {
            auto* child = static_cast<CFolderNode*>(c);
            // Only unloaded children are touched, so choices already made further down survive
            // closing and reopening.
            if (child->children.empty()) {
                child->LoadChildren(1);
                // Folders found under a checked one are checked with it.
                if (child->mark) SetMarkRecursive(child, 1);
            }
        }
    }
    m_tree.Unselect();
    m_tree.RebuildRows();
    m_tree.MarkDirty();
}

int32_t CSearchScopeDlg::OnInitDialog()
{
    CDialogControl* label = GetControl(kScopeLabelId);
    if (label == nullptr) return 0;
    m_tree.m_inputFlags |= kSpriteTakesInput;
    const int32_t x = label->m_left, y = label->m_top + label->Height() + 10;
    // Leaves 35 below the tree: with a height of 400 and y at 50 the tree is 315 high and ends at
    // 365. Neither side goes below 40.
    const int32_t w = std::max(label->Width(), 40), h = std::max(Height() - y - 35, 40);
    if (!m_tree.Create(m_window, this, kScopeTreeId, x, y, x + w, y + h, 2)) return 0;
    AddChild(&m_tree);
    ImageList& icons = GetUIResources().kit.controlIcons;
    if (icons.Count() > ControlIcon::kTreeExpanded) {
        m_tree.m_expandedMark = &icons[ControlIcon::kTreeExpanded];
        m_tree.m_collapsedMark = &icons[ControlIcon::kTreeCollapsed];
    }
    AddRoots();
    // A folder that is not found gets a message and no mark, so a later OK drops it from the list.
    for (const std::u16string& folder : m_folders) MarkPath(folder);
    m_tree.SetRoot(&m_root);
    return 1;
}

int32_t CSearchScopeDlg::OnOK()
{
    std::vector<std::u16string> chosen;
    CollectChecked(&m_root, chosen);
    if (chosen.empty()) {
        ShowMessageBox(Text(u"nopathset"), kIconError, kButtonsOk);
        return 0;
    }
    if (!UpdateData(1)) return 0;
    // Replaced only after both checks pass; until then m_folders keeps the saved list.
    m_folders = std::move(chosen);
    m_result = 1;
    return 1;
}

int32_t CSearchScopeDlg::OnMessage(const SpriteMessage& message)
{
    if (message.sender == &m_tree) {
        auto* node = reinterpret_cast<CTreeNode*>(message.p2);
        // The pointer is only compared with the current rows and not followed until it matches, as
        // the node may be gone from the tree by then.
        const bool known = std::any_of(m_tree.m_rows.begin(), m_tree.m_rows.end(),
                                       [node](const TreeRow& row) { return row.node == node; });
        if (message.code == kSmTreeExpanded && node != nullptr && known) {
            OnNodeExpanded(static_cast<CFolderNode*>(node));
        } else if (message.code == kSmSelectionChanged && node != nullptr && known) {
            ToggleNode(static_cast<CFolderNode*>(node));
            // The next click on the same row toggles it again.
            m_tree.Unselect();
        }
    }
    return CDialogSprite::OnMessage(message);
}

// The caller's list changes only on OK; a failed creation or a cancel returns 0 and leaves it
// alone.
int32_t RunSearchScopeDialog(const std::vector<FolderRoot>& roots, std::vector<std::u16string>& folders)
{
    CSearchScopeDlg dialog;
    dialog.m_roots = roots;
    dialog.m_folders = folders;
    if (!dialog.CreateFromTemplate(kSearchScopeDialogId)) return 0;
    if (dialog.DoModal() != 1) return 0;
    folders = dialog.m_folders;
    return 1;
}
