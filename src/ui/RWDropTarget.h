// CRWDropTarget: the drag-over side of dropping files on the render window.
// While files are dragged over the window, the sprite under the cursor says
// whether it takes them there (QueryDrop); a drop that comes with such
// feedback (a drag inside the program) reaches the sprite only where it said
// yes. Drops from other programs arrive without feedback (the window system
// gives no position before the drop) and are routed as the classic
// dropped-files message: to the sprite under the mouse at drop time.
// UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CRenderWindow;

class CRWDropTarget {
public:
    explicit CRWDropTarget(CRenderWindow& window) : m_window(window) {}

    // At a client point: 1 when the sprite under it answers QueryDrop
    // non-zero; 0 with no sprite there or one that declines.
    int32_t OnDragOver(int32_t x, int32_t y);
    // Drops the files at a client point as the dropped-files message, in
    // their order, when OnDragOver allows it there. 1 when delivered.
    int32_t OnDrop(int32_t x, int32_t y, const std::vector<std::u16string>& files);

private:
    CRenderWindow& m_window;
};
