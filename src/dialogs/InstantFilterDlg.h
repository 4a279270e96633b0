// CInstantFilterDlg: the automation schemes of the program's Schemes folder
// as one-click filters (layout 182). The list shows the sub-folders and the
// .bvscm files of one folder, each scheme with a thumbnail made by running it
// on a copy of the photo reduced to 200 pixels; double-clicking a folder (or
// "..") opens it, choosing a scheme runs it on the layer at the strength of
// the slider. A scheme is checked before it runs: one that fails the check
// keeps the unknown picture and is never run. OK needs a scheme to have run;
// it records StepType 36 named by the scheme, with its path as parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/FilterDialog.h"
#include "output/SchemeFile.h"
#include "output/SchemeRunner.h"
#include "ui/ListSprite.h"

constexpr int32_t kInstantFilterLayout = 182;
constexpr int32_t kInstantAmountSlider = 1118;
constexpr int32_t kInstantSeparator = 1057;
constexpr int32_t kInstantListId = 9990;
constexpr int32_t kInstantPreviewSide = 200;

class CInstantFilterDlg : public CFilterDialog {
public:
    struct Entry {
        std::unique_ptr<SchemeDefinition> scheme;
        bool usable = false;  // a scheme that passed the check; folders never run
    };

    CInstantFilterDlg();
    ~CInstantFilterDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;
    void Release(int32_t flag) override;

    // Lists the current folder; 0 when it cannot be read (the list is kept).
    int32_t FillList();
    void OpenFolder(const std::u16string& folder);
    // The folder above, for a folder path ending in '/'.
    static std::u16string ParentFolder(const std::u16string& folder);
    // The thumbnail of scheme entry index on the preview; 1 when it ran.
    int32_t MakeThumbnail(size_t index);
    void FreeEntries();

    std::vector<Entry> m_entries;
    SpriteRect m_listRect{0, 0, 0, 0};
    CListSprite m_list;
    ImageBGRA8 m_folderPicture{};
    ImageBGRA8 m_unknownPicture{};
    ImageBGRA16 m_preview{};
    std::u16string m_currentFolder;
    std::u16string m_rootFolder;  // set before OnInitDialog: the program's Schemes folder otherwise
    std::u16string m_chosenPath;
    std::u16string m_chosenName;
    CAutomationScheme m_algorithm;
    SchemeDefinition m_runScheme;
};

// Whether a scheme keeps the picture's size when image-size steps are left
// out: quarter turns do not (a filter dialog cannot change the layer's size).
bool SchemeKeepsShape(const SchemeDefinition& scheme);
