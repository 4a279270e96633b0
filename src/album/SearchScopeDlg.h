// CSearchScopeDlg: the dialog in which the user chooses the folders the photo
// catalogue is built from. A tree of the fixed places (the home folder, fixed
// mounts, the file system) whose rows carry check boxes: checking a folder
// checks everything below it. OK replaces the application's scan folders
// with the checked folders (a checked folder stands for its subtree).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "album/FolderPage.h"
#include "ui/DialogSprite.h"
#include "ui/STree.h"

constexpr int32_t kSearchScopeDialogId = 133;
constexpr int32_t kScopeTreeId = 1001;
constexpr int32_t kScopeLabelId = 1002;

// The node's own mark or an ancestor's.
bool HasMarkedAncestor(const CFolderNode* node);
void SetMarkRecursive(CFolderNode* node, uint8_t value);

class CSCheckFolderTree : public CSTree {
public:
    CSCheckFolderTree();

    int32_t OnCreate() override;
    void DrawRowHook(int32_t row, int32_t y) override;
    int32_t DrawRow(int32_t row) override;
    void Unselect() { ClearSelection(); }
};

class CSearchScopeDlg : public CDialogSprite {
public:
    CSearchScopeDlg();
    ~CSearchScopeDlg() override;

    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;

    // Fills the root with the fixed places (done by OnInitDialog from m_roots).
    void AddRoots();
    // Marks the saved folder's node (loading the way there); 0 and the
    // "pathnotfind" message when no place holds it.
    int32_t MarkPath(std::u16string_view path);
    // Own-marked nodes in tree order (their subtrees not visited).
    void CollectChecked(const CFolderNode* node, std::vector<std::u16string>& out) const;
    // A click on a row: checks or unchecks it (a folder inside a checked one
    // stays checked).
    void ToggleNode(CFolderNode* node);
    void OnNodeExpanded(CFolderNode* node);

    std::vector<FolderRoot> m_roots;        // the places offered (fixed ones only are shown)
    std::vector<std::u16string> m_folders;  // in: the saved folders; out after OK: the chosen ones
    CSCheckFolderTree m_tree;
    CFolderNode m_root;

private:
    CFolderNode* FindCheckChild(CFolderNode* node, std::u16string_view path);
};

// Runs the dialog over the application's scan folders; 1 when OK replaced them.
int32_t RunSearchScopeDialog(const std::vector<FolderRoot>& roots, std::vector<std::u16string>& folders);
