// CPicDemoDlg: shows one picture file in a modal dialog with a title and an
// OK button (layout 140); the free crop tool shows how a perspective crop is
// done with it. ShowPictureDemo is the way to run it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/PixelBuffers.h"
#include "ui/DialogSprite.h"

constexpr int32_t kPicDemoLayout = 140;

class CPicDemoDlg : public CDialogSprite {
public:
    CPicDemoDlg(const char16_t* path, const char16_t* caption);
    ~CPicDemoDlg() override;

    // 0 (the dialog does not open) without a path, when the picture cannot
    // be loaded or the caption cannot be rendered as the title.
    int32_t OnInitDialog() override;
    // The dialog fits the picture, its centre kept; OK sits centred below it.
    void Layout();
    int32_t Draw(uint32_t tick) override;

    const char16_t* m_path = nullptr;
    const char16_t* m_caption = nullptr;  // may be null
    ImageBGRA8 m_picture{};
};

// Shows the picture at path with the caption as title: the dialog's result
// (1 after OK), or 0 when the dialog cannot be made or the picture not loaded.
int32_t ShowPictureDemo(const char16_t* path, const char16_t* caption);
