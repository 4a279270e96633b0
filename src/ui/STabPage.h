// CSTabPage: the base of every page a tab frame (or a vertical frames column)
// shows: its caption, the tab image rendered from it, and the activation
// hooks the frame calls around a selection.
//
// A caption "icon:[name]text" puts the icon file name (looked up in the skin
// folder, then the basic folder) before the text.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"

constexpr size_t kTabCaptionUnits = 32;
// Widest tab image a caption may give, icon included.
constexpr int32_t kTabImageMaxWidth = 168;

class CSTabPage : public CMessageSprite {
public:
    explicit CSTabPage(std::u16string_view caption = {});
    ~CSTabPage() override;

    // CSprite::Create with parent first, then the tab image. 1, or 0 when the
    // sprite or the tab image cannot be made.
    virtual int32_t Create(CSprite* parent, CRenderWindow* window, int32_t id, int32_t left,
                           int32_t top, int32_t right, int32_t bottom, int32_t layer);
    virtual void OnDeactivate() {}
    // Non-zero accepts the selection.
    virtual int32_t OnActivate() { return 1; }

    void Release(int32_t flag) override;
    int32_t CanFocus() override { return 0; }

    // Copies the caption (30 units kept whole, longer ones cut to 29 and
    // ".."); the tab image is not rebuilt.
    void SetCaption(std::u16string_view caption);
    // Renders the caption (and its icon) into the tab image. 1 or 0.
    int32_t BuildTabImage();

    const char16_t* Caption() const { return m_caption; }
    const ImageBGRA8& TabImage() const { return m_tabImage; }

    ImageBGRA8 m_tabImage{};
    char16_t m_caption[kTabCaptionUnits]{};
};
