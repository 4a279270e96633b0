// Lens blur: every pixel becomes the average of its neighbourhood weighted
// by an aperture shape (a 128 x 128 byte mask, rotated), sized per pixel by a
// depth map or one diameter everywhere, after a highlight boost that makes
// bright values bloom. Runs in strips without a margin, each strip reading
// the whole boosted picture.
#pragma once

#include <cstdint>
#include <vector>

#include "algorithms/Algorithm.h"
#include "core/PixelBuffers.h"

// In memory only (the history keeps a layer snapshot, not this block).
struct LensBlurParams {
    const Gray8* depthMap;  // image-sized kernel diameters per pixel, or null
    const Gray8* aperture;  // 128 x 128, 0 outside the aperture
    double radius;          // pixels
    double rotation;        // radians
    int32_t highlightBoost;
};

class CLensBlur : public CAlgorithm {
public:
    static constexpr int32_t kCellSide = 128;

    ~CLensBlur() override;

    // 0 without an aperture of 128 x 128, with a depth map of another size
    // than the picture, a radius that is not a number, or when memory runs out.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;
    int PrepareStrip(StripJob& strip, ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer) override;

    // The 64K-entry table that lifts values above half scale.
    static void BuildHighlightTable(int32_t boost, std::vector<uint16_t>& table);
    // The shape turned by angle about its centre (width / 2, height / 2),
    // read bilinearly with positions outside clamped to the nearest edge.
    static int RotateShape(const Gray8& shape, double angle, Gray8& rotated);
    // Largest kernel diameter for a radius: 2 x min(trunc(radius), 64).
    static int32_t MaxDiameter(double radius);

    // Kernel bank: cell i holds the kernel of diameter m - 2i, centred in a
    // 128 x 128 cell. Valid after Run (or BuildKernelBank).
    int BuildKernelBank();
    int32_t KernelCount() const { return m_kernelCount; }
    int32_t MaxDiameter() const { return m_maxDiameter; }
    // Entry (row, column) of the kernel of diameter d, both 0..d-1.
    uint8_t KernelEntry(int32_t d, int32_t row, int32_t column) const;

    LensBlurParams m_block{};

private:
    struct RowSpan {
        int16_t first;  // first and last column with a nonzero entry; first > last: none
        int16_t last;
    };
    const uint8_t* KernelRow(int32_t d, int32_t row) const;
    const RowSpan& Span(int32_t d, int32_t row) const;
    // One output row of the single-diameter path (all columns), from the
    // work image, into out; the caller's scratch memory is reused.
    void BlurRowUniform(int32_t imageRow, Pixel16* out, std::vector<uint32_t>& acc32,
                        std::vector<uint64_t>& acc64, std::vector<uint32_t>& weights) const;
    // One output pixel of diameter d over the work image; false when no
    // kernel entry fell inside the picture.
    bool BlurPixel(int32_t x, int32_t y, int32_t d, Pixel16& out) const;
    int ProcessRows(const StripJob& strip, Pixel16* firstRow, int32_t rowBegin, int32_t rowEnd,
                    std::vector<uint32_t>& acc32, std::vector<uint64_t>& acc64,
                    std::vector<uint32_t>& weights) const;

    Gray8 m_kernels{};       // 128 columns by 128 x count rows
    ImageBGRA16 m_work{};    // the boosted picture
    // Its even and odd columns apart, for one diameter above 32, where only
    // even columns are computed: every tap then reads one plane contiguously.
    ImageBGRA16 m_workEven{};
    ImageBGRA16 m_workOdd{};
    std::vector<RowSpan> m_spans;  // count x 128
    int32_t m_maxDiameter = 0;
    int32_t m_kernelCount = 0;
    bool m_singleStrip = true;
    std::atomic<int32_t> m_rowsDone{0};
    std::atomic<bool> m_stopped{false};
};
