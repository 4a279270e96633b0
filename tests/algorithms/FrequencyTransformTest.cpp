// The transform kit against numpy/scipy on random inputs of every allowed
// size, and the identities the filters rely on.
#include "algorithms/FrequencyTransform.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes bare doubles in the machine's own byte order with no header, so the element count follows
// from the file length alone.
void WriteDoubles(const std::string& path, const std::vector<double>& v)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
}

std::vector<double> ReadDoubles(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The file is opened at its end, so tellg gives the byte count. The seek back to the start
    // must come before the read, or nothing would be read.
    std::vector<double> v(static_cast<size_t>(in.tellg()) / sizeof(double));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
    return v;
}

// Runs the Python reference script once on the whole directory and waits for it to end.
// BREVANT_SOURCE_DIR has to be a string literal, since it is joined to its neighbours at compile
// time. True means that the script ended with exit status 0.
bool RunReference(const std::string& dir)
{
    const std::string line = "/usr/bin/python3 '" BREVANT_SOURCE_DIR "/tests/algorithms/FrequencyReference.py' '" +
                             dir + "' 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return false;
    char buffer[1024];
    // The output is read and dropped so that the script cannot block on a full pipe before it
    // finishes.
    while (std::fread(buffer, 1, sizeof buffer, pipe) > 0) {
    }
    return ::pclose(pipe) == 0;
}

// Draws from [-1, 1). The generator is taken by reference, so successive calls continue one
// sequence and the cases get different data, while the fixed seed keeps a run repeatable.
std::vector<double> RandomValues(std::mt19937& rng, size_t count)
{
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(count);
    for (double& x : v) x = dist(rng);
    return v;
}

// The shortened constants (2 pi as 6.2831852, pi as 3.1415926) move phases
// by a few parts in 10^8; errors scale with the sum of the input magnitudes.
double Tolerance(const std::vector<double>& input)
{
    // The added 1 keeps the limit above zero for tiny inputs. A complex input of 512 points has
    // 1024 doubles averaging about 0.5 in magnitude, so the sum is near 512 and the limit near
    // 5e-5.
    double sum = 0.0;
    for (double x : input) sum += std::fabs(x);
    return 1e-7 * (sum + 1.0);
}

// One transform to be checked. The kind and n form the file name shared with the reference script,
// and n is the base 2 logarithm of the length or side. Complex data is stored as alternating real
// and imaginary doubles, which is why those vectors are twice as long.
struct Case {
    std::string kind;
    int32_t n;
    std::vector<double> input;
    std::vector<double> ours;
};

}  // namespace

TEST(FrequencyTransform, AgreesWithNumpyAndScipyAtEverySize)
{
    std::mt19937 rng(1234);
    std::vector<Case> cases;
    for (int32_t n = 0; n <= kMaxFftLog2; ++n) {
        const size_t count = size_t{1} << n;
        Case fft{"fft", n, RandomValues(rng, 2 * count), std::vector<double>(2 * count)};
        ComplexFft(reinterpret_cast<const ComplexValue*>(fft.input.data()),
                   reinterpret_cast<ComplexValue*>(fft.ours.data()), n);
        cases.push_back(fft);
        // In place: the input is copied before the output is written.
        Case ifft{"ifft", n, RandomValues(rng, 2 * count), {}};
        ifft.ours = ifft.input;
        ComplexInverseFft(reinterpret_cast<ComplexValue*>(ifft.ours.data()),
                          reinterpret_cast<ComplexValue*>(ifft.ours.data()), n);
        cases.push_back(ifft);

        FrequencyBuffer buffer;
        ASSERT_EQ(AllocFrequencyBuffer(buffer, n), 1);
        // The block is real, so the input has one double per cell, while the spectrum has two.
        Case fft2{"fft2", n, RandomValues(rng, count * count), std::vector<double>(2 * count * count)};
        std::copy(fft2.input.begin(), fft2.input.end(), buffer.data);
        FrequencyBufferFft2D(buffer, reinterpret_cast<ComplexValue*>(fft2.ours.data()));
        cases.push_back(fft2);
        if (n <= kMaxDctLog2) {
            Case dct2{"dct2", n, RandomValues(rng, count * count), {}};
            // The buffer is reused, so it is filled afresh here; the cosine transform then
            // overwrites it, and the result is read back from the same place.
            std::copy(dct2.input.begin(), dct2.input.end(), buffer.data);
            FrequencyBufferDct2D(buffer, 1);
            dct2.ours.assign(buffer.data, buffer.data + count * count);
            cases.push_back(dct2);

            Case dct{"dct", n, RandomValues(rng, count), std::vector<double>(count)};
            DctForward(dct.input.data(), dct.ours.data(), n);
            cases.push_back(dct);
            Case idct{"idct", n, RandomValues(rng, count), {}};
            idct.ours = idct.input;
            DctInverse(idct.ours.data(), idct.ours.data(), n);
            cases.push_back(idct);
        }
        // A plain FrequencyBuffer is released by hand, once per size, because a new one is
        // declared on each turn of the loop.
        FreeFrequencyBuffer(buffer);
    }

    TempDir dir;
    // All inputs are written before the script starts, so a single Python process can serve the
    // whole list of cases.
    for (const Case& c : cases) WriteDoubles(dir.File(c.kind + "_" + std::to_string(c.n) + ".in"), c.input);
    ASSERT_TRUE(RunReference(dir.Path())) << "python3 with numpy and scipy is needed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " n=" + std::to_string(c.n));
        const std::vector<double> ref = ReadDoubles(dir.File(c.kind + "_" + std::to_string(c.n) + ".out"));
        ASSERT_EQ(ref.size(), c.ours.size());
        const double tol = Tolerance(c.input);
        double worst = 0.0;
        for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::fabs(ref[i] - c.ours[i]));
        EXPECT_LE(worst, tol);
    }
}

TEST(FrequencyTransform, ImpulseHasAFlatSpectrum)
{
    for (int32_t n : {0, 3, 9}) {
        const size_t count = size_t{1} << n;
        std::vector<ComplexValue> x(count, ComplexValue{0.0, 0.0});
        x[0] = {1.0, 0.0};
        ComplexFft(x.data(), x.data(), n);
        // Only x[0] is nonzero and its phase factor is 1 at each frequency, so the sums are
        // exactly 1 and can be compared without a tolerance.
        for (const ComplexValue& v : x) {
            EXPECT_EQ(v.re, 1.0);
            EXPECT_EQ(v.im, 0.0);
        }
    }
    ScopedFrequencyBuffer block;
    ASSERT_EQ(AllocFrequencyBuffer(*block, 7), 1);
    std::fill(block->data, block->data + 128 * 128, 0.0);
    block->data[0] = 1.0;
    std::vector<ComplexValue> spectrum(128 * 128);
    FrequencyBufferFft2D(*block, spectrum.data());
    for (const ComplexValue& v : spectrum) {
        ASSERT_EQ(v.re, 1.0);
        ASSERT_EQ(v.im, 0.0);
    }
}

TEST(FrequencyTransform, InversesRestoreTheBlock)
{
    std::mt19937 rng(7);
    for (int32_t n : {0, 1, 5, 8}) {
        SCOPED_TRACE(n);
        const size_t count = size_t{1} << n;
        const std::vector<double> x = RandomValues(rng, count * count);
        std::vector<double> line(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(count));
        DctForward(line.data(), line.data(), n);
        DctInverse(line.data(), line.data(), n);
        for (size_t i = 0; i < count; ++i) EXPECT_NEAR(line[i], x[i], 1e-6);

        ScopedFrequencyBuffer block;
        ASSERT_EQ(AllocFrequencyBuffer(*block, n), 1);
        std::copy(x.begin(), x.end(), block->data);
        FrequencyBufferDct2D(*block, 1);
        // The second argument picks the direction: 1 is forward and 0 is inverse. The block now
        // holds the original values again to within rounding, which the Fourier round trip below
        // starts from.
        FrequencyBufferDct2D(*block, 0);
        for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(block->data[i], x[i], 1e-6);

        std::vector<ComplexValue> spectrum(count * count);
        FrequencyBufferFft2D(*block, spectrum.data());
        // The copy is there to show that the inverse leaves the caller's spectrum unchanged and
        // writes its result into the block only.
        const std::vector<ComplexValue> kept = spectrum;
        FrequencyBufferInverseFft2D(*block, spectrum.data());
        for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(block->data[i], x[i], 1e-6);
        for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(spectrum[i].re, kept[i].re);
    }
}

TEST(FrequencyTransform, ConstantBlockIsOneCosineCoefficient)
{
    ScopedFrequencyBuffer block;
    ASSERT_EQ(AllocFrequencyBuffer(*block, 8), 1);
    std::fill(block->data, block->data + 256 * 256, 100.0);
    FrequencyBufferDct2D(*block, 1);
    // Each one-dimensional pass scales a constant line of 256 by sqrt(256) = 16. Rows and columns
    // together give 16 * 16 = 256, so the first coefficient is 25600.
    EXPECT_NEAR(block->data[0], 100.0 * 256, 1e-6);
    double worst = 0.0;
    for (int i = 1; i < 256 * 256; ++i) worst = std::max(worst, std::fabs(block->data[i]));
    EXPECT_LT(worst, 1e-3);  // the short pi leaves a trace, far below one 8-bit step
}

TEST(FrequencyTransform, BufferAllocation)
{
    FrequencyBuffer buffer;
    ASSERT_EQ(AllocFrequencyBuffer(buffer, 8), 1);
    EXPECT_EQ(buffer.side, 256);
    EXPECT_EQ(buffer.log2Side, 8);
    // Writing the last cell lets a memory checker notice a block that was allocated too small.
    buffer.data[256 * 256 - 1] = 1.0;
    // A second allocation releases the first (the leak checker would object).
    ASSERT_EQ(AllocFrequencyBuffer(buffer, 2), 1);
    EXPECT_EQ(buffer.side, 4);
    // 2^14 x 2^14 doubles do not fit 31 bits of bytes.
    EXPECT_EQ(AllocFrequencyBuffer(buffer, 14), 0);
    // A failed request also gives up the 4 x 4 block held before and leaves the pointer null
    // instead of keeping old data.
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(AllocFrequencyBuffer(buffer, -1), 0);
    FreeFrequencyBuffer(buffer);
    EXPECT_EQ(buffer.data, nullptr);
}

TEST(FrequencyTransform, OnePointTransformsReturnTheirInput)
{
    ComplexValue v{3.5, -2.0};
    // Log2 length 0 means one point, where scale and phase are both 1, so the value must come back
    // exactly, even with input and output at the same address.
    ComplexFft(&v, &v, 0);
    EXPECT_EQ(v.re, 3.5);
    EXPECT_EQ(v.im, -2.0);
    double d = 7.25;
    DctForward(&d, &d, 0);
    EXPECT_EQ(d, 7.25);
}

// The block transform works on eight rows or columns at a time; it must give
// bit for bit what the one-dimensional transforms give row by row and column
// by column, so stored results do not depend on how the work was grouped.
TEST(FrequencyTransform, BlockCosineTransformMatchesLineByLine)
{
    std::mt19937 rng(99);
    // The sides are 8, 16 and 256, that is one, two and 32 groups of eight lines.
    for (int32_t n : {3, 4, 8}) {
        SCOPED_TRACE(n);
        const int32_t side = 1 << n;
        const std::vector<double> x = RandomValues(rng, static_cast<size_t>(side) * side);
        for (int forward : {1, 0}) {
            std::vector<double> expected = x;
            std::vector<double> line(side);
            auto rows = [&] {
                for (int32_t i = 0; i < side; ++i) {
                    double* row = expected.data() + i * side;
                    forward ? DctForward(row, row, n) : DctInverse(row, row, n);
                }
            };
            auto columns = [&] {
                for (int32_t j = 0; j < side; ++j) {
                    // Columns are not contiguous in memory, so each is gathered into a line,
                    // transformed there and scattered back.
                    for (int32_t i = 0; i < side; ++i) line[i] = expected[i * side + j];
                    forward ? DctForward(line.data(), line.data(), n) : DctInverse(line.data(), line.data(), n);
                    for (int32_t i = 0; i < side; ++i) expected[i * side + j] = line[i];
                }
            };
            // In exact arithmetic the order of rows and columns would not matter, but rounding
            // differs between the two. The exact comparison below therefore depends on rows first
            // going forward and columns first going back.
            if (forward) {
                rows();
                columns();
            } else {
                columns();
                rows();
            }
            // Both directions start from the same random block, so an error in the forward
            // transform cannot hide one in the inverse.
            ScopedFrequencyBuffer block;
            ASSERT_EQ(AllocFrequencyBuffer(*block, n), 1);
            std::copy(x.begin(), x.end(), block->data);
            FrequencyBufferDct2D(*block, forward);
            for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(block->data[i], expected[i]) << forward << " " << i;
        }
    }
}
