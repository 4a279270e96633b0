// The program started by a host application, as a host does it: a Python
// stub writes the transfer file, the program is started with "i<mode>" and
// the file's path, the user edits or cuts out, and the stub reads the result
// back with numpy.
#include <gtest/gtest.h>

#include <string>

#include "program/ProgramHarness.h"
#include "support/RunPython.h"
#include "support/TempDir.h"

namespace {

// Writes a transfer file: a 64 x 48 picture, red rising to the right, green
// rising downward, blue 0.2; with four channels, alpha 0.5 on the left half.
const char* kWriteTransfer = R"(
import sys, struct
import numpy as np
path, channels = sys.stdin.read().split()
channels = int(channels)
h, w = 48, 64
img = np.zeros((h, w, channels), np.uint16)
img[:, :, 0] = (np.arange(w) * 1000)[None, :]
img[:, :, 1] = (np.arange(h) * 1300)[:, None]
img[:, :, 2] = 13107
if channels == 4:
    img[:, :, 3] = 65535
    img[:, :32, 3] = 32768
with open(path, 'wb') as f:
    f.write(struct.pack('<iiB', w, h, channels))
    f.write(img.astype('<u2').tobytes())
)";

// The blue-screen picture of the matting starts: a warm disc before blue.
const char* kWriteBlueScreen = R"(
import sys, struct
import numpy as np
path, channels = sys.stdin.read().split()
channels = int(channels)
h, w = 600, 800
img = np.zeros((h, w, channels), np.uint16)
img[:, :, 0] = 20 * 257; img[:, :, 1] = 60 * 257; img[:, :, 2] = 210 * 257
yy, xx = np.mgrid[0:h, 0:w]
disc = (xx - 400) ** 2 + (yy - 300) ** 2 <= 180 ** 2
img[disc, 0] = 200 * 257; img[disc, 1] = 120 * 257; img[disc, 2] = 60 * 257
if channels == 4:
    img[:, :, 3] = 65535
with open(path, 'wb') as f:
    f.write(struct.pack('<iiB', w, h, channels))
    f.write(img.astype('<u2').tobytes())
)";

std::string Python(const char* script, const std::string& input)
{
    bool ok = false;
    std::string out = RunPython(script, input, ok);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return ok ? out : "python failed: " + out;
}

// Animations off, then the window of a hand-off run: one tab, no album.
const std::string kStart = AnimationsOffScript() + "wait 500\n";

// The chroma-key page's picker, the backdrop, OK (the 800 x 600 picture is
// centred in the view at 100 %, from window (115, 149)).
const std::string kCutOut =
    "check tabs 1\n"
    "check caption pageBluescreen\n"
    "move 1050 132\n"
    "click 1050 132\n"
    "wait 300\n"
    "move 160 180\n"
    "click 160 180\n"
    "wait 1000\n"
    "dump cut.png\n"
    "move 1098 765\n"
    "click 1098 765\n";

}  // namespace

TEST(ProgramHostHandOff, EditedPictureGoesBackIntoTheTransferFile)
{
    ProgramRun run;
    const std::string transfer = run.Out("transfer.raw");
    ASSERT_EQ(Python(kWriteTransfer, transfer + " 4"), "");
    // Turned left to right, then handed back with the view's apply button.
    const ProgramResult result = run.RunScript(kStart +
                                                   "check tabs 1\n"
                                                   "dump opened.png\n"
                                                   "post 10005\n"
                                                   "wait 500\n"
                                                   "dump flipped.png\n"
                                                   "move 343 94\n"
                                                   "click 343 94\n",
                                               {"i0", transfer});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const std::string check = R"(
import sys, numpy as np
path = sys.stdin.read().strip()
data = open(path, 'rb').read()
w, h, c = np.frombuffer(data[:8], '<i4').tolist() + [data[8]]
px = np.frombuffer(data[9:], '<u2').reshape(h, w, c).astype(int)
problems = []
if (w, h, c) != (64, 48, 4): problems.append('header %s' % ((w, h, c),))
red = (np.arange(64) * 1000)[::-1]
# The working space is linear light in 16 bits: dark values come back within
# the sRGB curve's steepest slope (12.92 codes a linear step).
tol = 40
if np.abs(px[10, :, 0] - red).max() > tol: problems.append('red not mirrored: %s' % px[10, :4, 0])
if np.abs(px[:, 5, 1] - np.arange(48) * 1300).max() > tol: problems.append('green %s' % px[:4, 5, 1])
if np.abs(px[:, :, 2] - 13107).max() > tol: problems.append('blue %d' % px[:, :, 2].max())
if (px[:, 32:, 3] != 32768).any() or (px[:, :32, 3] != 65535).any(): problems.append('alpha not mirrored')
print('; '.join(problems) if problems else 'ok')
)";
    EXPECT_EQ(Python(check.c_str(), transfer), "ok");
}

TEST(ProgramHostHandOff, CutOutOfThreeChannelsComesBackAsPsdOfFourChannelsInTheFile)
{
    const std::string readPsd = R"(
import sys, numpy as np
from PIL import Image
im = Image.open(sys.stdin.read().strip())
a = np.asarray(im.convert('RGBA')).astype(int)
print(im.size, a[300, 400, 3] > 250, a[20, 20, 3] < 5)
)";
    const std::string readTransfer = R"(
import sys, numpy as np
data = open(sys.stdin.read().strip(), 'rb').read()
w, h = np.frombuffer(data[:8], '<i4').tolist()
px = np.frombuffer(data[9:], '<u2').reshape(h, w, data[8]).astype(int)
print((w, h, data[8]), px[300, 400, 3] > 65000, px[20, 20, 3] < 1000)
)";
    for (const char* channels : {"3", "4"}) {
        ProgramRun run;
        const std::string transfer = run.Out("transfer.raw");
        ASSERT_EQ(Python(kWriteBlueScreen, transfer + " " + channels), "");
        const ProgramResult result = run.RunScript(kStart + kCutOut, {"i1", transfer}, 120000);
        ASSERT_EQ(result.exitCode, 0) << result.errors;
        if (std::string(channels) == "3") {
            // No transfer file comes back: the host finds its cut-out beside it.
            EXPECT_FALSE(PathExists(transfer));
            EXPECT_EQ(Python(readPsd.c_str(), transfer + ".24bit.psd"), "(800, 600) True True");
        } else {
            EXPECT_FALSE(PathExists(transfer + ".24bit.psd"));
            EXPECT_EQ(Python(readTransfer.c_str(), transfer), "(800, 600, 4) True True");
        }
    }
}

TEST(ProgramHostHandOff, CancelAndDamagedFilesWriteNothing)
{
    // Cancel of the matting page: the run ends, no file comes back.
    {
        ProgramRun run;
        const std::string transfer = run.Out("transfer.raw");
        ASSERT_EQ(Python(kWriteBlueScreen, transfer + " 4"), "");
        const ProgramResult result = run.RunScript(kStart +
                                                       "check tabs 1\n"
                                                       "move 1204 765\n"
                                                       "click 1204 765\n"
                                                       "box * Yes\n",
                                                   {"i1", transfer});
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_FALSE(PathExists(transfer));
        EXPECT_FALSE(PathExists(transfer + ".24bit.psd"));
    }
    // A damaged file: "unexpect", the program stays, the file is left alone.
    {
        ProgramRun run;
        const std::string transfer = run.Out("transfer.raw");
        WriteBytes(transfer, std::string("\x40\x00\x00\x00\x30\x00\x00\x00\x07", 9) + std::string(100, 'x'));
        const ProgramResult result = run.RunScript("screen 1280 800\n"
                                                   "box unexpect OK\n"
                                                       "wait 500\n"
                                                       "check tabs 0\n"
                                                       "quit\n",
                                                   {"i0", transfer});
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(ReadBytes(transfer).size(), 109u);
    }
}
