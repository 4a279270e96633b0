// What the render window needs of the album's two thumbnail loader threads.
// The window starts both when it is created; each loader registers an exit
// event with the window, reports finished items with sprite message 2369
// (after asking IsSpriteIdAlive about the target list), and ends once the
// main-window pointer is cleared.
#pragma once

class CRenderWindow;

class CThumbnailLoader {
public:
    virtual ~CThumbnailLoader() = default;
    // Starts the loader's thread (below-normal priority). 1 when it runs.
    virtual int Start(CRenderWindow& window) = 0;
};
