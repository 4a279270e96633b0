// Changing the pixel size of a whole document (every layer with its offset,
// the selection, every named mask) or of one image, by nearest neighbour,
// bilinear, bicubic, the adaptive "best" method or the exact 2x enlargement
// (step type 12). The resamplers are also plain operations that other
// algorithms call on work images; they take a CImageSize only for its
// progress sub-range and its tuning options.
#pragma once

#include <cstddef>
#include <cstdint>

#include "algorithms/Algorithm.h"

class CBVDoc;

constexpr int32_t kResizeNearest = 1;
constexpr int32_t kResizeBilinear = 2;
constexpr int32_t kResizeBicubic = 3;
constexpr int32_t kResizeBest = 4;
constexpr int32_t kResize2x = 5;

// In memory; the stored 40-byte form keeps a u32 0 at offset 16 where this
// record holds the document pointer (see the stored-form functions).
struct ImageSizeParams {
    uint16_t size;
    uint16_t alignment;
    int32_t width;
    int32_t height;
    int32_t method;
    CBVDoc* document;        // 0: resize the source image into the destination
    int32_t clearEdge;       // "best" enlargement: edge enhancement after resampling
    int32_t detail;          // "best" shrinking: sample spread and box widening
    int32_t sharpen;         // "best" shrinking: sharpening strength
    int32_t reserved;
    int32_t schemeSizeRule;  // read only by scheme replay
};

constexpr size_t kImageSizeStoredSize = 40;
void WriteImageSizeStored(const ImageSizeParams& block, uint8_t* out);
// The document pointer is left null. 0 when the data is shorter than 40 bytes.
int ReadImageSizeStored(const uint8_t* data, size_t size, ImageSizeParams& block);

class CImageSize : public CAlgorithm {
public:
    CImageSize();

    int Run() override;

    static int ResizeByMethod(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                              int32_t width, int32_t height);
    static int ResizeNearest(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                             int32_t width, int32_t height);
    static int ResizeBilinear(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                              int32_t width, int32_t height);
    // 0 also when cancelled: the rows not yet written are not a result.
    static int ResizeArea(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                          int32_t width, int32_t height);
    static int ResizeBicubic(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                             int32_t width, int32_t height, float b, float c);
    static int ResizeBest(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                          int32_t width, int32_t height);
    static int ShrinkArea(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination,
                          int32_t width, int32_t height);
    static int Enlarge2x(CImageSize& sizer, const ImageBGRA16& source, ImageBGRA16& destination);

    // Reports start + (end - start) x done / total of the sub-range; nothing
    // for an empty sub-range.
    void ReportSub(int64_t done, int64_t total);

    int32_t m_rangeStart = 0;  // -1 turns ResizeArea's reports off
    int32_t m_rangeEnd = 0;
    ImageSizeParams m_block{};

private:
    int ResizeDocument(CBVDoc& doc);
};

// Kernel of the five-by-five sample for a sharpen amount a; the weights sum to 1.
void BuildSampleKernel5x5(double kernel[25], double a);
// One destination pixel (column j, row i) of a resize of the source to W x H.
Pixel16 SampleKernel5x5(const ImageBGRA16& source, int32_t width, int32_t height, const double kernel[25],
                        int32_t column, int32_t row, double step);
