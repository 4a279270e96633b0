// CSaveDlg: the editor's save choice (layout 153). A tile panel offers the
// project file, the JPEG save dialog, a PNG of the active layer, saving back
// over the photo's own file and other formats; the list beside it holds the
// JPEG presets, a pick in which saves at once with that preset. Every save
// that succeeds ends the dialog with 1; Cancel with 2. Each kind of save
// proposes the folder it last wrote to ("Last Path").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ImageList.h"
#include "output/JpegPresets.h"
#include "ui/DialogSprite.h"
#include "ui/PanelSprite.h"

class CBVDoc;
struct PhotoInfo;

constexpr int32_t kSaveDlgLayout = 153;
constexpr int32_t kSaveDlgPanelId = 9999;
constexpr int32_t kSaveDlgPresetList = 1004;
constexpr int32_t kSaveDlgSeparator = 1057;
enum SaveDlgItem : int32_t {
    kSaveItemProject = 101,
    kSaveItemBack = 102,
    kSaveItemJpeg = 103,
    kSaveItemPng = 104,
    kSaveItemOther = 105,
};

class CSaveDlg : public CDialogSprite {
public:
    CSaveDlg(CBVDoc& document, PhotoInfo& info);
    ~CSaveDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;

    // The six saves; each ends the dialog with 1 when it wrote the file.
    void SaveProject();
    void SaveBack();
    void RunJpegDialog();
    void SavePng();
    void SaveOther();
    void SaveJpegPreset(int32_t index);

    // Asks for a file name: 1 and path, 0 when cancelled. The default is the
    // platform's chooser; tests answer here.
    std::function<int32_t(std::u16string_view initial, std::u16string_view extension, std::u16string& path)>
        askPath;
    // Runs the JPEG save dialog; its result. The default builds CJpgSaveDlg.
    std::function<int32_t(CBVDoc& document, PhotoInfo& info)> runJpegDialog;

    CMetroPanel m_panel;
    ImageList m_frames;
    ImageBGRA8 m_include{};
    CBVDoc& m_document;
    PhotoInfo& m_info;
    int32_t m_fileType = -1;
    JpegPresetList m_presets;
    std::u16string m_sourcePath;

private:
    int32_t BuildPanel();
    int32_t AddCard(int32_t id, const SpriteRect& rect, int32_t frame, const char16_t* titleKey,
                    const char16_t* tipKey, int32_t cardWidth, int32_t cardHeight);
    int32_t AddIcon(int32_t id, const SpriteRect& rect, int32_t frame, const char16_t* tipKey);
    int32_t Ask(std::u16string_view kind, std::u16string_view extension, std::u16string& path);
    void Finish(std::u16string_view kind, std::u16string_view path);
    void Message(const char16_t* key);
};

// The edit view's save: builds the dialog from layout 153 over the page's
// document and metadata and runs it. 1 when the document was written.
int32_t RunSaveDialog(CBVDoc& document, PhotoInfo& info);
