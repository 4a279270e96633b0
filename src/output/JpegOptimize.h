// CJpegOptimize: turns an 8-bit picture into the smallest JPEG the settings
// allow. It resizes and smooths, studies the 8x8 DCT coefficients of the luma
// to damp them and to derive an adapted luminance table, keeps the smaller of
// the standard and adapted encodings, meets a size target by shrinking the
// picture or by a binary search on the quality, and writes the file (through
// a temporary beside it, so an existing file survives a failure).
//
// Driven by a JpegOptimizeParams block through m_params (the base's source and
// destination are not used): Run directly, or through RunAlgorithmAsync.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "algorithms/Algorithm.h"
#include "core/JpegCodec.h"
#include "output/JpegSaveParams.h"

// Run results: the first two as every algorithm's; a run stopped by the
// algorithm thread's cancel flag answers 2, never "done".
constexpr int kJpegOptimizeFailed = 0;
constexpr int kJpegOptimizeDone = 1;
constexpr int kJpegOptimizeCancelled = 2;

// The standard luminance table (Annex K), natural order.
extern const int32_t kJpegBaseLumaTable[64];

class CJpegOptimize : public CAlgorithm {
public:
    CJpegOptimize();

    int Run() override;

    // Whether the picture has enough fine colour detail to be encoded without
    // chroma subsampling. Pictures under 4 pixels on a side count as detailed.
    static int IsDetailedImage(const ImageBGRA8& image);

    JpegOptimizeParams m_block;       // the run's own copy
    int32_t m_standardTable = 1;      // the kept encoding used the standard table
    int32_t m_lastSize = 0;           // bytes of the kept encoding
    int32_t m_foundQuality = 0;       // chosen by the quality search; 0: none ran
    JpegQuantTable m_adaptedTable{};  // natural order
    int32_t m_encodeCount = 0;        // encodings made by the last run

private:
    struct FreeBlock {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    using EncodedBlock = std::unique_ptr<unsigned char, FreeBlock>;

    int ResizeSource(const ImageBGRA8& source, ImageBGRA8& work);
    int Smooth(ImageBGRA8& work) const;
    void Analyse(ImageBGRA8& work);
    int EncodeBoth(ImageBGRA8& work);
    int RescaleToTarget(const ImageBGRA8& source, ImageBGRA8& work);
    int SearchQuality(ImageBGRA8& work);
    int Write();

    int Encode(const JpegQuantTable* table, int quality, EncodedBlock& block, size_t& size);
    int KeepAndDecode(EncodedBlock block, size_t size, ImageBGRA8& work);
    int EncoderQuality(int quality) const;

    ScopedImage<ImageBGRA8> m_encode;  // the picture the encodings are made of
    EncodedBlock m_kept;               // bytes of the kept encoding, written as they are
    size_t m_keptSize = 0;
};
