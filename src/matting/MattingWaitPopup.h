// CMattingWaitPopup: the small modal box a matting page shows while OK waits
// for the algorithm thread to finish its run (and a pending rerun), so the
// user cannot act on the page meanwhile.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/MessageSprite.h"

constexpr int32_t kMattingWaitPopupId = 23098;

class CMattingWaitPopup : public CPopupSprite {
public:
    CMattingWaitPopup();
    int32_t Draw(uint32_t tick) override;
    void OnLButtonDown(int32_t, int32_t, uint32_t) override {}
    void OnKeyDown(uint32_t, uint32_t, uint32_t) override {}
};

// Shows the box centred in the window and runs the loop until done() holds;
// the result of the loop (1 done, 0 the program is ending).
int32_t RunWithWaitPopup(CRenderWindow& window, const std::function<bool()>& done);
