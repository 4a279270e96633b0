// What happens to a finished cut-out in the edit page that opened the
// matting page: the choice dialog, then one of five actions on the edit
// document, each one step of the page's history.
//
//   change background  the subject over a picture chosen from a file, the
//                      transform tool current to place it
//   blur background    the subject as a new layer, the area behind it filled
//                      in the layer below, then the lens blur dialog there
//   delete background  the current layer takes the cut-out
//   separate           the subject as a new layer, the current layer keeps
//                      only the background
//   duplicate          the subject as a new layer above the unchanged layer
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CBVDoc;
class CBVLayer;
class CMaskPage;
class CSEditPage;
struct Gray8;
struct ImageBGRA16;

// The cut-out as a new layer on top of the document, named "matLayer" and
// cropped to its content; with separate, the layer that was current keeps
// only the background (its alpha becomes 0xFFFF minus the cut-out's), changed
// only once the new layer is in place. The layer that was current, or null
// when its pixel count differs from the cut-out's or the layer cannot be
// added (the document is then unchanged).
CBVLayer* AddMatteLayer(CBVDoc& document, const ImageBGRA16& result, bool separate = false);

// The document becomes the picture of the file at path with the cut-out as a
// layer centred on it (named as the document's active layer, or "matLayer");
// with maskAsSelection the selection is the cut-out's alpha where the layer
// lies. The document keeps its own path, so a later save never writes over
// the background's file. 1 done; 0 when the file cannot be opened or the
// layer not added (the document is then unchanged).
int32_t ReplaceBackgroundWithImage(const ImageBGRA16& result, CBVDoc& document, int32_t maskAsSelection,
                                   std::u16string_view path);

// Fills the area under the mask (grown by 2 pixels) in the layer pixels from
// their surroundings. 1 done, 0 for an empty mask or a failed fill.
int32_t InpaintMaskedArea(ImageBGRA16& layer, const Gray8& mask);

// Carries out one action on the edit page's document and records it. 1 done,
// 0 failed (no step recorded), -1 when the background file choice was
// cancelled (the choice is to be asked again).
int32_t ApplyAfterMattingAction(CSEditPage& edit, const ImageBGRA16& result, int32_t action,
                                int32_t maskAsSelection);

// The choice of the after-matting dialog: result 1 with an action, or 2 when
// the cut-out was discarded. Tests replace the dialog through
// SetAfterMattingChooser; null restores it.
struct AfterMattingChoice {
    int32_t result = 2;
    int32_t action = 0;
    int32_t maskAsSelection = 0;
};
using AfterMattingChooser = std::function<AfterMattingChoice(CBVDoc* document)>;
void SetAfterMattingChooser(AfterMattingChooser chooser);

// The editor's done callback of the matting pages: null (cancelled) changes
// nothing; a page without an edit page to return to stays open (0); a cut-out
// without transparency changes nothing; otherwise the choice dialog and its
// action. Non-zero closes the page.
int32_t OnMattingDone(CMaskPage* page);
