// Fourier and cosine transforms of square blocks whose side is a power of
// two, in double precision: the numeric kit of the descreen filter (2-D
// cosine transform, side 256) and the camera-shake deblur (2-D Fourier
// transform, side 128).
//
// Limits: the Fourier transform takes at most 512 points (n <= 9); the cosine
// transforms run a Fourier transform of twice their length, so they take at
// most 256 points (n <= 8). A call outside these limits leaves its output
// untouched.
#pragma once

#include <cstdint>

struct ComplexValue {
    double re;
    double im;
};

// A square block of side x side doubles, row-major; contents uninitialised
// after allocation.
struct FrequencyBuffer {
    double* data = nullptr;  // owned: array new, released by FreeFrequencyBuffer
    int32_t side = 0;        // 1 << log2Side
    int32_t log2Side = 0;
};

constexpr int32_t kMaxFftLog2 = 9;
constexpr int32_t kMaxDctLog2 = 8;

// Releases any previous block and allocates 2^n x 2^n doubles. 0 (data null)
// when n is negative, the byte size does not fit 31 bits, or allocation fails.
int AllocFrequencyBuffer(FrequencyBuffer& buffer, int32_t n);
void FreeFrequencyBuffer(FrequencyBuffer& buffer);

// Releases its buffer when it goes out of scope.
class ScopedFrequencyBuffer {
public:
    ScopedFrequencyBuffer() = default;
    ~ScopedFrequencyBuffer() { FreeFrequencyBuffer(m_buffer); }
    ScopedFrequencyBuffer(const ScopedFrequencyBuffer&) = delete;
    ScopedFrequencyBuffer& operator=(const ScopedFrequencyBuffer&) = delete;
    FrequencyBuffer& operator*() { return m_buffer; }
    FrequencyBuffer* operator->() { return &m_buffer; }

private:
    FrequencyBuffer m_buffer;
};

// X[k] = sum x[j] e^(-2 pi i j k / N), N = 2^n, unscaled. Input and output
// may be the same array.
void ComplexFft(const ComplexValue* input, ComplexValue* output, int32_t n);
// The inverse, with the factor 1/N.
void ComplexInverseFft(const ComplexValue* input, ComplexValue* output, int32_t n);

// Orthonormal type-II cosine transform of 2^n reals and its inverse (type
// III). src and dst may be the same array.
void DctForward(const double* src, double* dst, int32_t n);
void DctInverse(const double* src, double* dst, int32_t n);

// In place; forward: rows then columns, inverse: columns then rows.
void FrequencyBufferDct2D(FrequencyBuffer& buffer, int forward);
// The real buffer to a side x side complex spectrum (rows first).
void FrequencyBufferFft2D(const FrequencyBuffer& buffer, ComplexValue* spectrum);
// The real parts of the inverse of the spectrum into the buffer; the spectrum
// is left as it was.
void FrequencyBufferInverseFft2D(FrequencyBuffer& buffer, const ComplexValue* spectrum);
