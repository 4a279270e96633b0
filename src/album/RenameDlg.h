// CRenameDlg: renames one photo file, or converts one or several photo files
// to JPEG, BMP or PNG, optionally removing the sources. The album's photo list
// opens it for the selected files with their paths and captions.
//
// Nothing is ever overwritten: a rename onto a name that exists fails, and a
// converted file whose name is taken (by an earlier file of the same run with
// the same stem, or by anything else) gets the next free name "stem (2).jpg".
// A source is removed only after its own output was written whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/DialogSprite.h"
#include "ui/SMenu.h"

constexpr int32_t kRenameDialogLayout = 186;

struct RenameEntry {
    std::u16string path;  // full path
    std::u16string name;  // the caption shown in the list
};

// The file name of a path split into its base name and extension (with its
// dot). A path of at most one character is taken whole as the name.
void SplitFileName(std::u16string_view path, std::u16string& name, std::u16string& extension);

// What one file of the dialog becomes. newName is the typed name (used only
// for a single file); target the ImageFileType (1 JPEG, 2 BMP, 4 PNG). Gives
// 1 when done (a file already in the target format among several is left
// alone), 0 when it could not be loaded, converted, written or moved; output
// receives the path written or moved to, when any.
int32_t ProcessRenameFile(const std::u16string& path, const std::u16string& newName, bool single, int32_t target,
                          bool removeSource, std::u16string* output = nullptr);

class CRenameDlg : public CDialogSprite {
public:
    CRenameDlg();
    ~CRenameDlg() override;

    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;
    void SetDefaultFocus() override;
    void Release(int32_t flag) override;

    void UpdateFormat();
    void ShowFormatMenu();
    int32_t ProcessFile(const std::u16string& path);

    std::vector<RenameEntry> m_files;
    std::u16string m_newName;
    int32_t m_targetFormat = 1;
    CSMenu m_formatMenu;
    int32_t m_failed = 0;  // files of the last OK that failed
};

// Builds the dialog over the files and runs it. 1 when the files were
// processed; 0 without files or when it was cancelled.
int32_t RunRenameDialog(const std::vector<RenameEntry>& files);
