// CSAppPage: the base of the pages the main tab frame shows (the album page,
// edit pages, matting pages). It carries the page-kind flags in the sprite's
// input-flags word and the few operations the main window needs of every
// page without knowing its library: the close question, stopping work, the
// document and history of an edit page, and the thumbnail of the tab tooltip.
// Activation (swap-in) and deactivation (swap-out) are CSTabPage's
// OnActivate and OnDeactivate, which the tab frame calls around a selection.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/PixelBuffers.h"
#include "ui/STabPage.h"

class CBVDoc;
class HistoryStore;

// Bits of a sprite's input flags that tell the kind of page (or popup).
enum PageKindFlags : uint32_t {
    kPageKindEdit = 0x200,
    kPageKindMatting = 0x400,
    kPageKindInOutMatting = 0x800,  // with kPageKindMatting
    kPageKindAlbum = 0xC000,
    kPageKindAbout = 0x10000,
    kPageKindMask = 0x1FE00,
};

// True when every bit of kind is set in flags.
constexpr bool HasPageKind(uint32_t flags, uint32_t kind) { return (flags & kind) == kind; }

class CSAppPage : public CSTabPage {
public:
    // kind: PageKindFlags bits, added to the tab page's input flags.
    CSAppPage(std::u16string_view caption, uint32_t kind);
    ~CSAppPage() override;

    uint32_t PageKind() const { return m_inputFlags & kPageKindMask; }
    bool IsKind(uint32_t kind) const { return HasPageKind(m_inputFlags, kind); }

    // 1 when the page may close (an edit page asks about unsaved steps), 0
    // when the user refused.
    virtual int32_t QueryClose() { return 1; }
    // A matting page ends its work before it closes: 1, or 0 to stay.
    virtual int32_t StopWork() { return 1; }
    // An edit page's document and history; null for other pages.
    virtual CBVDoc* GetDoc() { return nullptr; }
    virtual HistoryStore* GetHistory() { return nullptr; }
    // The picture the tab tooltip shows; null or without pixels for none.
    virtual const ImageBGRA8* Thumbnail() { return nullptr; }
    // Makes no tool current (edit pages).
    virtual void DeselectTool() {}
};
