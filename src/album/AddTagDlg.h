// CAddTagDlg: the keyword tags of one photo. On the left the tags the photo
// catalogue knows, on the right the photo's own; the arrow button copies a
// known tag over, the field adds a new one, the cross removes the selected
// one. OK writes the tags, joined by blanks, into the photo's keyword text
// (nothing else in the file changes) and replaces the photo's catalogue
// record with one read from the rewritten file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ImageList.h"
#include "ui/DialogSprite.h"

constexpr int32_t kTagDialogLayout = 135;
constexpr size_t kMaxTagText = 255;

// A tag as the dialog keeps it: at most 30 characters, a longer one cut to
// its first 29 followed by "..".
std::u16string CutTag(std::u16string_view tag);
// The distinct tag words of every record in the catalogue, sorted without
// regard to case.
std::vector<std::u16string> CatalogueTags();

class CAddTagDlg : public CDialogSprite {
public:
    CAddTagDlg();
    ~CAddTagDlg() override;

    void Release(int32_t flag) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void OnCommand(int32_t id) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;

    // 1 when the tag was added to the photo's tags.
    int32_t AddTag(std::u16string_view text);
    void FillLists();
    void UpdateButtons();
    void ReadPhotoTags();
    void ReadKnownTags();
    void AddNewTag();
    void RemoveTag();

    ImageList m_arrows;
    ImageBGRA8 m_closeImage{};
    std::vector<std::u16string> m_knownTags;
    std::vector<std::u16string> m_photoTags;
    const std::u16string* m_path = nullptr;
    // The catalogue's tags; filled by the caller (the catalogue's by default).
    std::vector<std::u16string> m_knownSource;
    std::u16string m_newTag;
};

// Runs the dialog for one photo. 1 when the file and the catalogue were
// updated.
int32_t RunTagDialog(const std::u16string& path);
