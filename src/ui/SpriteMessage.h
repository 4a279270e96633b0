// Messages between sprites. A sender posts a SpriteMessage; the render window
// carries it through its queue (window message 0x500) and delivers it on the
// UI thread to the target's OnMessage, but only while the target's registry
// id is still alive. Posting is callable from any thread.
#pragma once

#include <cstdint>

class CMessageSprite;

// Window message that carries a sprite message; and the one a button whose
// parent takes no input sends to the render window instead (wParam = id).
constexpr uint32_t kSpriteMessageWindowMessage = 0x500;
constexpr uint32_t kButtonWindowMessage = 0x17F7;

enum SpriteMessageCode : int32_t {
    kSmButtonClicked = 1,
    kSmTreeExpanded = 2,
    kSmSelectionChanged = 3,
    kSmTreeBackspace = 4,
    kSmPropertyCommitted = 5,
    kSmScrollArrow1 = 6,
    kSmScrollArrow2 = 7,
    kSmScrollChanged = 8,
    kSmMenuCommand = 11,
    kSmTabChanged = 12,
    kSmEditChanged = 13,
    kSmSliderMoved = 14,
    kSmTagGoTo = 91,
    kSmTagGlowFull = 92,
    kSmListSelection = 93,
    kSmListActivated = 94,
    kSmListHoverDone = 95,
    kSmPanelClicked = 96,
    kSmPanelPressed = 97,
    kSmPicViewChanged = 98,
    kSmTreeDblClk = 99,
    kSmCheckToggled = 100,
    kSmTimerTick = 101,
    kSmRangeChanged = 102,
    kSmPanelDblClk = 103,
    kSmFocusChanged = 300,
    kSmThumbnailReady = 2369,
    kSmViewChanged = 10003,
    kSmCurveEdited = 10005,
    kSmVariationChosen = 10007,
    kSmPhotoScanState = 10011,
    kSmColourPicked = 10133,
    kSmMenuFadeDone = 11001,
    kSmFolderChanged = 11026,
    kSmAlgorithm = 11101,
    kSmRefresh = 20000,
};

// Values are pointer-sized: several codes carry a node, item, page or menu
// record in p2.
struct SpriteMessage {
    CMessageSprite* sender = nullptr;
    CMessageSprite* target = nullptr;
    int32_t code = 0;
    intptr_t p1 = 0;
    intptr_t p2 = 0;
    int32_t targetId = 0;  // registry id of the target when posted
};

// Posts to target through the render window. The target's registry id is
// taken now; delivery needs that very entry alive. 1 when queued, 0 when the
// target is not alive or there is no render window.
int PostSpriteMessage(CMessageSprite* target, int32_t code, intptr_t p1, intptr_t p2,
                      CMessageSprite* sender);
// The same for a caller that kept the target's registry id (worker threads):
// the record is queued only while that id is alive for that object.
int PostSpriteMessageToId(int32_t targetId, CMessageSprite* target, int32_t code, intptr_t p1,
                          intptr_t p2, CMessageSprite* sender);
