// The clipboard of an X display for file lists and images. What this process
// puts is served by our own selection owner: a private connection and an
// unmapped window whose thread answers other programs' requests (TARGETS,
// text/uri-list, x-special/gnome-copied-files with "copy" or "cut",
// UTF8_STRING paths, image/png, image/bmp, registered formats by name),
// sending large data in INCR steps. What other programs own is read through
// a second private connection with a bounded wait, and translated into the
// in-process blocks (file list block, drop effect, 32-bit bitmap).
//
// Threads: the operations belong to one thread at a time (the UI thread);
// the serving thread owns its connection alone.
#pragma once

#include <functional>
#include <memory>

#include "platform/Clipboard.h"

namespace platform {

class CX11Clipboard : public CClipboard {
public:
    // Null when the display cannot be opened (displayName null: $DISPLAY).
    static std::unique_ptr<CX11Clipboard> Connect(const char* displayName = nullptr);
    ~CX11Clipboard() override;
    CX11Clipboard(const CX11Clipboard&) = delete;
    CX11Clipboard& operator=(const CX11Clipboard&) = delete;

    int Open() override;
    // Hands what was put to the serving thread (or gives the selection up
    // after an Empty without data) and waits until it owns it.
    void Close() override;
    int Empty() override;
    int SetData(uint32_t format, std::vector<uint8_t> bytes) override;
    int IsFormatAvailable(uint32_t format) override;
    int GetData(uint32_t format, std::vector<uint8_t>& bytes) override;

    // Runs while a read waits for another owner, so an owner served by the
    // waiting thread itself (the window toolkit's text) can still answer.
    void SetWaitHook(std::function<void()> hook);
    // Longest wait for each answer of another owner (ms; 1500 by default).
    void SetReadTimeout(int ms);
    // Longest time for one whole read, all its INCR steps included (ms;
    // 20000 by default): an owner that trickles its data is given up.
    void SetTransferLimit(int ms);
    // True while our window owns the selection.
    bool OwnsSelection() const;

    struct Impl;

private:
    explicit CX11Clipboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};

}  // namespace platform
