// Drawing primitives checked pixel for pixel against an independent
// evaluation in Python, written from the rules of each primitive (not from
// this code): images go to the script as hex, the expected result comes back.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunPython.h"
#include "ui/BlendTables.h"
#include "ui/DrawPrimitives.h"

namespace {

// Reads one case per line from standard input and prints one line of hex for it, in the same
// order. A line holds the operation, the sizes, the target's pixels as hex and then the arguments;
// ninegrid gets no target, as it writes every pixel itself. A number with a point is read as a
// float. Python's // rounds down where C++ cuts towards zero, so tz does the division wherever a
// value may be negative.
const char* kReference = R"PY(
import math, sys

def t1(a, v): return (a * v + 127) // 255
def t2(a, v): return ((255 - a) * v + 127) // 255

def px(img, w, x, y): i = (y * w + x) * 4; return img[i:i + 4]          # B G R A
def put(img, w, x, y, p): i = (y * w + x) * 4; img[i:i + 4] = bytes(p)
def rgb(c): return [c & 255, (c >> 8) & 255, (c >> 16) & 255]            # B G R
def tz(a, b): q = abs(a) // abs(b); return q if (a >= 0) == (b >= 0) else -q  # C division

def ninegrid(src, W, H, w, h, cw, ch):
    e = max(tz(W - cw - 30, 2), 10); f = max(tz(H - ch - 30, 2), 10)
    a = tz(W - e, 2) if cw == 0 else cw
    b = tz(H - f, 2) if ch == 0 else ch
    R = W - a - e; B = H - b - f
    out = bytearray(w * h * 4)
    for i in range(h):
        sy = i if i < b else (H - h + i if i >= h - B else b + (i - b) % f)
        for j in range(w):
            sx = j if j < a else (W - w + j if j >= w - R else a + (j - a) % e)
            put(out, w, j, i, px(src, W, sx, sy))
    return out

# Source over a pixel whose alpha grows: the tables over an opaque pixel,
# colours weighted by their share of the new alpha over a translucent one.
def over(d, s, k):
    if d[3] == 255:
        for ch in range(3): d[ch] = t1(k, s[ch]) + t2(k, d[ch])
        return
    kept = t2(k, d[3]); a = k + kept
    for ch in range(3): d[ch] = (s[ch] * k + d[ch] * kept + a // 2) // a
    d[3] = a

def blend(dst, w, h, src, sw, sh, x, y, acc, op, clip):
    for r in range(h):
        for c in range(w):
            if not (x <= c < x + sw and y <= r < y + sh): continue
            if clip[0] != clip[2] and not (clip[0] <= c < clip[2] and clip[1] <= r < clip[3]): continue
            s = px(src, sw, c - x, r - y); d = list(px(dst, w, c, r))
            k = (op * s[3]) >> 8
            if k == 0: continue
            if acc: over(d, s, k)
            else:
                for ch in range(3): d[ch] = t1(k, s[ch]) + t2(k, d[ch])
            put(dst, w, c, r, d)

def textmask(dst, w, h, mask, mw, mh, x, y, colour):
    col = rgb(colour)
    for r in range(mh):
        for c in range(mw):
            X, Y = x + c, y + r
            if not (0 <= X < w and 0 <= Y < h): continue
            cov = px(mask, mw, c, r)[2]
            if cov == 0: continue
            d = list(px(dst, w, X, Y))
            over(d, col, cov)
            put(dst, w, X, Y, d)

def gradient(dst, w, h, ca, cb, sym, x0, y0, x1, y1, ex):
    if (x0 == x1 and y0 == y1) or x0 < 0 or x1 < 0: return
    if not (0 <= x0 < w and 0 <= y0 < h): return
    A, Bc = rgb(ca), rgb(cb)
    def paint(x, y, p, first, mid, L):
        q = abs(p - mid) / (L / 2) if sym else abs(p - first) / L
        t = min(int(256 * q ** ex), 255)
        put(dst, w, x, y, [A[i] + (((Bc[i] - A[i]) * t) >> 8) for i in range(3)] + [255])
    if x0 == x1:
        mid = tz(y0 + y1, 2); L = abs(y1 - y0); step = 1 if y1 > y0 else -1
        y = y0
        while 0 <= y < h:
            paint(x0, y, y, y0, mid, L)
            if y == y1: break
            y += step
    elif y0 == y1 and x1 > x0:
        mid = tz(x0 + x1, 2); L = x1 - x0
        for x in range(x0, min(x1, w - 1) + 1): paint(x, y0, x, x0, mid, L)

def line(dst, w, h, pen, colour, tenths, dashed, op, x1, y1):
    x0, y0 = pen
    if (x0, y0) == (x1, y1): return pen
    lw = tenths / 10; half = lw / 2; grow = int((lw + 1) / 2)
    bl, br, bt, bb = min(x0, x1), max(x0, x1), min(y0, y1), max(y0, y1)
    col = rgb(colour); length = math.hypot(x1 - x0, y1 - y0)
    for y in range(max(bt - grow, 0), min(bb + grow, h - 1) + 1):
        for x in range(max(bl - grow, 0), min(br + grow, w - 1) + 1):
            d = abs((y1 - y0) * (x - x0) - (x1 - x0) * (y - y0)) / length
            if d > half + 0.5: continue
            cov = min(max(int(128 + 255 * (half - d)), 0), 255)
            outside = x < bl or x > br or y < bt or y > bb
            if (x < bl and y < bt) or (x > br and y > bb) or (outside and cov == 255): cov = 0
            E = cov * op // 255
            if E == 0: continue
            ink = col
            if dashed and int(math.hypot(x - x0, y - y0) / 4 + 0.5) % 2 == 1: ink = [0, 0, 0]
            p = list(px(dst, w, x, y))
            for i in range(3): p[i] = (p[i] + ((E * (ink[i] - p[i])) >> 8)) & 255
            p[3] = (p[3] + (((255 - p[3]) * E) >> 8)) & 255
            put(dst, w, x, y, p)
    return (x1, y1)

def ellipse(dst, w, h, colour, l, t, r, b):
    if l == r or t == b: return
    l, r = min(l, r), max(l, r); t, b = min(t, b), max(t, b)
    n = (b - t) + (r - l) + 4; pen = None
    for i in range(n + 1):
        x = int((math.cos(2 * math.pi * i / n) + 1) * (r - l) / 2 + l + 0.5)
        y = int((math.sin(2 * math.pi * i / n) + 1) * (b - t) / 2 + t + 0.5)
        pen = (x, y) if pen is None else line(dst, w, h, pen, colour, 10, False, 255, x, y)

def fill(dst, w, h, l, t, r, b, colour, op):
    col = rgb(colour)
    for y in range(max(t, 0), min(b, h)):
        for x in range(max(l, 1), min(r, w - 1)):
            p = list(px(dst, w, x, y))
            if op == 255 and p[3] == 0: p[3] = 255
            g = op * p[3] // 255
            for i in range(3): p[i] = p[i] + tz((col[i] - p[i]) * g, 255)
            put(dst, w, x, y, p)

for raw in sys.stdin:
    f = raw.split()
    if not f: continue
    op, args = f[0], f[1:]
    nums = lambda s: [float(v) if '.' in v else int(v) for v in s]
    if op == 'ninegrid':
        W, H, w, h, cw, ch = nums(args[:6]); src = bytes.fromhex(args[6])
        out = ninegrid(src, W, H, w, h, cw, ch)
    else:
        w, h = int(args[0]), int(args[1]); out = bytearray.fromhex(args[2]); rest = args[3:]
        if op == 'blend':
            sw, sh, x, y, acc, o, c0, c1, c2, c3 = nums(rest[:10])
            blend(out, w, h, bytes.fromhex(rest[10]), sw, sh, x, y, acc, o, (c0, c1, c2, c3))
        elif op == 'mask':
            mw, mh, x, y, colour = nums(rest[:5])
            textmask(out, w, h, bytes.fromhex(rest[5]), mw, mh, x, y, colour)
        elif op == 'gradient':
            gradient(out, w, h, *nums(rest))
        elif op == 'line':
            px0, py0, colour, tenths, dashed, o, x1, y1 = nums(rest)
            line(out, w, h, (px0, py0), colour, tenths, dashed, o, x1, y1)
        elif op == 'ellipse':
            ellipse(out, w, h, *nums(rest))
        elif op == 'fill':
            fill(out, w, h, *nums(rest))
    print(bytes(out).hex())
)PY";

// Two lowercase digits per byte, the same form as Python's hex(), so the results can be compared
// as strings. The script finds a pixel at (y * w + x) * 4, so the buffer must have no padding
// between rows.
std::string Hex(const ImageBGRA8& img)
{
    std::string s;
    char b[3];
    for (int64_t i = 0; i < img.byteSize; ++i) {
        std::snprintf(b, sizeof b, "%02x", img.data[i]);
        s += b;
    }
    return s;
}

// Noise from a fixed seed. The standard defines the sequence of mt19937, so a failing case repeats
// exactly on another machine. The caller owns the returned image and has to free it or hand it on.
ImageBGRA8 RandomImage(int32_t w, int32_t h, uint32_t seed, bool withTransparent = true)
{
    ImageBGRA8 img{};
    EXPECT_EQ(CreateImageBGRA8(img, w, h), 1);
    std::mt19937 gen(seed);
    for (int64_t i = 0; i < img.byteSize; ++i) {
        img.data[i] = static_cast<uint8_t>(gen());
    }
    if (withTransparent) {
        // Bytes 3 and 7 are the alpha of the first and second pixel, so the image needs at least
        // two pixels.
        img.data[3] = 0;  // a transparent and an opaque pixel at least
        img.data[7] = 255;
    }
    return img;
}

// Collects cases, runs the reference once, compares every result.
class Reference {
public:
    // Takes over the image: its bytes are turned into hex and the buffer is then freed, so the
    // caller must not use it afterwards. The line must describe the target as it was before
    // drawing.
    void Add(const std::string& name, const std::string& line, ImageBGRA8 ours)
    {
        m_names.push_back(name);
        m_input += line + "\n";
        m_ours.push_back(Hex(ours));
        FreeImageBuffer(ours);
    }
    // Starts Python once for the whole batch, since a start for every case would be slow. Results
    // are matched to cases by position alone.
    void Check()
    {
        bool ok = false;
        std::string out = RunPython(kReference, m_input, ok);
        // When the script did not run properly, whatever it returned goes into the failure
        // message.
        ASSERT_TRUE(ok) << out;
        std::istringstream lines(out);
        std::string expected;
        for (size_t i = 0; i < m_names.size(); ++i) {
            // If the output ends early, the name printed is that of the first case without an
            // answer.
            ASSERT_TRUE(std::getline(lines, expected)) << m_names[i];
            if (expected != m_ours[i]) {
                // Counts hex digits, so half of it is the byte: digit 37 is byte 18, the red of
                // pixel 4. Reading a std::string at its own length gives a null character, so the
                // search also stops where our result is the shorter one.
                size_t at = 0;
                while (at < expected.size() && expected[at] == m_ours[i][at]) ++at;
                // A mismatch is recorded without leaving the loop, so one run lists the failing
                // cases together.
                ADD_FAILURE() << m_names[i] << ": first differing byte " << at / 2;
            }
        }
    }

private:
    // Names and results run in parallel, and the input holds its lines in the same order. Add is
    // what keeps the three in step.
    std::vector<std::string> m_names, m_ours;
    std::string m_input;
};

// Puts a space before every number, so the result can be joined directly to an operation name or a
// hex string.
std::string Args(std::initializer_list<long long> v)
{
    std::string s;
    for (long long x : v) s += " " + std::to_string(x);
    return s;
}

}  // namespace

TEST(DrawPrimitives, BlendTablesFollowTheirFormulas)
{
    // Another test may have built the tables already. Either they exist or building them must
    // succeed.
    ASSERT_EQ(GetBlendTables() != nullptr || BuildBlendTables() == 1, true);
    const BlendTables* t = GetBlendTables();
    ASSERT_NE(t, nullptr);
    // 128 * 255 + 127 over 255 is 128, and the other table gives 127 for the same pair. The two
    // shares add up to 255, so blending white over white stays white.
    EXPECT_EQ(t->t1[128][255], 128);
    EXPECT_EQ(t->t2[128][255], 127);
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            ASSERT_EQ(t->t1[a][v], (a * v + 127) / 255);
            ASSERT_EQ(t->t2[a][v], ((255 - a) * v + 127) / 255);
        }
    }
    // The pointer taken above is dead from here on. The tables are built again at the end so that
    // later tests find them.
    ReleaseBlendTables();
    EXPECT_EQ(GetBlendTables(), nullptr);
    BuildBlendTables();
}

// Draws many small cases with the real primitives and queues the same cases for the script. Apart
// from the return values and the pen position, nothing is compared until Check at the very end.
TEST(DrawPrimitives, MatchIndependentEvaluation)
{
    Reference ref;
    // Nine-grid: a coordinate-coded skin (B = x, G = y) into several sizes,
    // automatic and explicit corners, smaller and larger than the skin.
    struct Grid { int W, H, w, h, cw, ch; };
    // The 24-pixel skin reaches the smallest tile: (24 - 30) / 2 is negative, so the tile is held
    // at 10 and the corner is (24 - 10) / 2 = 7. With explicit corners of 10 on the 50-pixel skin
    // the tile is also 10, which leaves 30 columns for the right side.
    for (const Grid& g : {Grid{60, 60, 200, 100, 0, 0}, Grid{60, 60, 30, 20, 0, 0},
                          Grid{50, 40, 90, 70, 10, 8}, Grid{24, 24, 40, 41, 0, 0}}) {
        ScopedImage<ImageBGRA8> src;
        ASSERT_EQ(CreateImageBGRA8(*src, g.W, g.H), 1);
        for (int y = 0; y < g.H; ++y)
            for (int x = 0; x < g.W; ++x) src->Row(y)[x] = Pixel8{uint8_t(x), uint8_t(y), 7, 200};
        ImageBGRA8 dst{};
        ASSERT_EQ(CreateImageBGRA8(dst, g.w, g.h), 1);
        EXPECT_EQ(DrawNineGrid(dst, *src, g.cw, g.ch), 1);
        ref.Add("ninegrid " + std::to_string(g.W), "ninegrid" + Args({g.W, g.H, g.w, g.h, g.cw, g.ch}) + " " + Hex(*src), dst);
    }

    // Alpha blend at several opacities, offsets, with and without clip.
    struct Blend { int x, y, acc, op, c0, c1, c2, c3; };
    // Opacity runs to 256, not 255. The offsets hang over the top and the left edge. The last case
    // has equal left and right clip limits, 6 and 6, which means no clipping and not an empty
    // area.
    for (const Blend& b : {Blend{0, 0, 1, 256, 0, 0, 0, 0}, Blend{3, -2, 0, 128, 0, 0, 0, 0},
                           Blend{-4, 5, 1, 77, 2, 2, 10, 9}, Blend{5, 1, 1, 256, 6, 0, 6, 0}}) {
        ImageBGRA8 dst = RandomImage(16, 12, 1);
        ScopedImage<ImageBGRA8> src;
        *src = RandomImage(9, 8, 2);
        // The drawing changes the target in place, so its pixels are written into the line first.
        // The same order holds for the cases below.
        std::string line = "blend 16 12 " + Hex(dst) + Args({9, 8, b.x, b.y, b.acc, b.op, b.c0, b.c1, b.c2, b.c3}) + " " + Hex(*src);
        AlphaBlendImage(dst, *src, b.x, b.y, b.acc != 0, b.op, b.c0, b.c1, b.c2, b.c3);
        ref.Add("blend", line, dst);
    }

    // Coverage mask painted in a colour, partly outside.
    {
        ImageBGRA8 dst = RandomImage(14, 10, 3);
        ScopedImage<ImageBGRA8> mask;
        *mask = RandomImage(6, 5, 4, false);
        // Coverage is read from the red channel, byte 2 of a pixel. A pixel with none must leave
        // the target as it is.
        mask->data[2] = 0;  // a pixel without coverage
        std::string line = "mask 14 10 " + Hex(dst) + Args({6, 5, 10, -1, 0x3A7FD2}) + " " + Hex(*mask);
        // At 10, -1 the mask's first row lies above the image, and two of its six columns lie past
        // the right edge of the 14-pixel target.
        DrawTextMask(dst, *mask, 10, -1, 0x3A7FD2);
        ref.Add("mask", line, dst);
    }

    // Gradient lines: vertical both ways and past the edge, horizontal,
    // symmetric with a two-pixel length, a right-to-left line (nothing).
    struct Grad { int ca, cb, sym, x0, y0, x1, y1; const char* ex; };
    // In the two-pixel symmetric line the length is 1 and the middle is (4 + 5) / 2 = 4. Pixel 4
    // gets the first colour; pixel 5 lies at 1 / 0.5 = 2 and is held at shade 255. The line to y =
    // 30 stops at the image's edge, but its shades follow the full length of 28.
    for (const Grad& g : {Grad{0x102030, 0xF0E0D0, 0, 3, 1, 3, 9, "1.0"},
                          Grad{0xFF0000, 0x0000FF, 1, 2, 11, 2, 4, "2.0"},
                          Grad{0x000000, 0xFFFFFF, 1, 1, 3, 12, 3, "0.5"},
                          Grad{0x000000, 0xFFFFFF, 1, 4, 5, 5, 5, "1.0"},
                          Grad{0x808080, 0x202020, 0, 6, 2, 6, 30, "1.5"},
                          Grad{0x808080, 0x202020, 0, 9, 2, 3, 2, "1.0"}}) {
        ImageBGRA8 dst = RandomImage(14, 12, 5);
        // The exponent is kept as text so that both sides parse the same digits. It needs its
        // decimal point, by which the script tells a float from an integer.
        std::string line = "gradient 14 12 " + Hex(dst) + Args({g.ca, g.cb, g.sym, g.x0, g.y0, g.x1, g.y1}) + " " + g.ex;
        DrawGradientLine(dst, uint32_t(g.ca), uint32_t(g.cb), g.sym != 0, g.x0, g.y0, g.x1, g.y1, std::atof(g.ex));
        ref.Add(std::string("gradient ") + g.ex, line, dst);
    }

    // Anti-aliased lines: widths, dashes, opacity, steep and shallow, clipped.
    struct Line { int px, py, colour, tenths, dashed, op, x, y; };
    // Widths are in tenths of a pixel, so 35 means 3.5. At a width of 1 the coverage is 255 on the
    // line, 128 half a pixel away and 0 at a full pixel. The last case has no length and must draw
    // nothing.
    for (const Line& l : {Line{1, 1, 0xFF8000, 10, 0, 255, 18, 9}, Line{17, 2, 0x00FF00, 35, 0, 200, 3, 13},
                          Line{0, 7, 0xFFFFFF, 20, 1, 255, 19, 7}, Line{-3, -3, 0x0000FF, 60, 0, 255, 10, 20},
                          Line{5, 5, 0x123456, 10, 0, 255, 5, 5}}) {
        ImageBGRA8 dst = RandomImage(20, 15, 6);
        std::string line = "line 20 15 " + Hex(dst) + Args({l.px, l.py, l.colour, l.tenths, l.dashed, l.op, l.x, l.y});
        DrawKit kit;
        kit.penX = l.px;
        kit.penY = l.py;
        DrawLineTo(kit, dst, uint32_t(l.colour), l.tenths, l.dashed != 0, l.op, l.x, l.y);
        // The pen ends at the target point even when parts of the line were outside the image,
        // since a following line starts from there.
        EXPECT_EQ(kit.penX, l.x);
        EXPECT_EQ(kit.penY, l.y);
        ref.Add("line", line, dst);
    }

    // Ellipses, corners given in either order.
    for (auto e : {std::array<int, 4>{2, 2, 17, 12}, std::array<int, 4>{18, 13, 1, 3}}) {
        ImageBGRA8 dst = RandomImage(20, 15, 7);
        // The reference draws an ellipse as a ring of short lines one pixel wide. Their number is
        // height + width + 4, so 10 + 15 + 4 = 29 for the first case. Swapped corners are sorted
        // first.
        std::string line = "ellipse 20 15 " + Hex(dst) + Args({0xE0E0E0, e[0], e[1], e[2], e[3]});
        DrawKit kit;
        DrawEllipse(kit, dst, 0xE0E0E0, e[0], e[1], e[2], e[3]);
        ref.Add("ellipse", line, dst);
    }

    // Tinted fills: full opacity (transparent pixels become opaque) and partial.
    for (auto f : {std::array<int, 6>{-2, 1, 30, 7, 0x4080C0, 255}, std::array<int, 6>{2, -1, 9, 20, 0xFF0000, 90}}) {
        ImageBGRA8 dst = RandomImage(12, 9, 8);
        // The first and last columns of the image are left unpainted: a fill from -2 to 30 on 12
        // columns covers 1 to 10. Rows have no such margin and are cut at the image's edges.
        std::string line = "fill 12 9 " + Hex(dst) + Args({f[0], f[1], f[2], f[3], f[4], f[5]});
        BlendFillRect(dst, f[0], f[1], f[2], f[3], uint32_t(f[4]), f[5]);
        ref.Add("fill", line, dst);
    }
    // The script runs here, once, after the last case has been added. Without this call no pixel
    // would be compared.
    ref.Check();
}

TEST(DrawPrimitives, EdgeCasesOfTheRules)
{
    // A 60 x 60 skin with automatic corners: corners of 22, centre tile 15.
    ScopedImage<ImageBGRA8> src, dst;
    // The tile is (60 - 30) / 2 = 15 wide and the left corner (60 - 15) / 2 = 22. The remaining 23
    // columns form the right side. Blue holds the column number, so a result pixel names the skin
    // column it came from.
    ASSERT_EQ(CreateImageBGRA8(*src, 60, 60), 1);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) src->Row(y)[x] = Pixel8{uint8_t(x), uint8_t(y), 0, 255};
    ASSERT_EQ(CreateImageBGRA8(*dst, 100, 100), 1);
    DrawNineGrid(*dst, *src, 0, 0);
    EXPECT_EQ(dst->Row(0)[21].b, 21);   // last corner column
    EXPECT_EQ(dst->Row(0)[22].b, 22);   // first tile column
    EXPECT_EQ(dst->Row(0)[37].b, 22);   // the tile repeats after 15
    // The right side is aligned to the skin's right edge: column 99 of 100 shows skin column 60 -
    // 100 + 99 = 59.
    EXPECT_EQ(dst->Row(0)[99].b, 59);

    // Opacity 256 over alpha 255 copies exactly; 128 blends at k = 127.
    ScopedImage<ImageBGRA8> one, target;
    ASSERT_EQ(CreateImageBGRA8(*one, 1, 1), 1);
    ASSERT_EQ(CreateImageBGRA8(*target, 1, 1), 1);
    one->Pixels()[0] = Pixel8{10, 200, 33, 255};
    // The target's alpha of 40 makes sure that the exact copy does not depend on an opaque
    // background.
    target->Pixels()[0] = Pixel8{250, 0, 99, 40};
    AlphaBlendImage(*target, *one, 0, 0, true, 256);
    // The weight is 256 * 255 / 256 = 255, so nothing of the old pixel is left.
    EXPECT_EQ(target->Pixels()[0].b, 10);
    EXPECT_EQ(target->Pixels()[0].g, 200);
    EXPECT_EQ(target->Pixels()[0].r, 33);
    EXPECT_EQ(target->Pixels()[0].a, 255);
    target->Pixels()[0] = Pixel8{0, 0, 0, 0};
    AlphaBlendImage(*target, *one, 0, 0, false, 128);
    // The weight is 128 * 255 / 256, cut to 127, and green becomes 25527 / 255 = 100. Without
    // accumulation the target's alpha is left alone, so it stays 0 although colour was added.
    EXPECT_EQ(target->Pixels()[0].g, (127 * 200 + 127) / 255);
    EXPECT_EQ(target->Pixels()[0].a, 0);

    // The frame leaves its four corner pixels untouched.
    ScopedImage<ImageBGRA8> canvas;
    ASSERT_EQ(CreateImageBGRA8(*canvas, 10, 8), 1);
    std::fill_n(canvas->Pixels(), canvas->pixelCount, Pixel8{1, 2, 3, 4});
    // Right and bottom are exclusive, so the frame runs over columns 2 to 7 and rows 1 to 5.
    // Besides the corners, a point inside and one outside must keep their values.
    DrawRectFrame(*canvas, 0xFFFFFF, 255, 2, 1, 8, 6);
    for (auto [x, y] : {std::pair{2, 1}, {7, 1}, {2, 5}, {7, 5}, {4, 3}, {0, 0}}) {
        EXPECT_EQ(canvas->Row(y)[x].b, 1) << x << "," << y;
    }
    // One point from each side: top, bottom, left and right.
    for (auto [x, y] : {std::pair{3, 1}, {6, 5}, {2, 2}, {7, 4}}) {
        EXPECT_EQ(canvas->Row(y)[x].b, 255) << x << "," << y;
    }
}

// Gives every glyph a pattern that identifies it, then draws a text and reads from the lit columns
// which cell was placed where.
TEST(DrawPrimitives, DigitsAdvanceByCellAndSkipOtherCharacters)
{
    DrawKit kit;
    // Cells whose coverage is their index + 1 in one marker pixel.
    for (int i = 0; i < 11; ++i) {
        // Cells 0 to 9 are the digits and cell 10 is the plus sign. Column 0 marks where a cell
        // begins, and column 1 + i tells which one it is.
        ImageBGRA8 cell{};
        ASSERT_EQ(CreateImageBGRA8(cell, 20, 4), 1);
        std::fill_n(cell.Pixels(), cell.pixelCount, Pixel8{0, 0, 0, 0});
        cell.Pixels()[0] = Pixel8{255, 255, 255, 255};
        cell.Pixels()[1 + i] = Pixel8{255, 255, 255, 255};
        kit.largeDigits.Append(cell);
    }
    ScopedImage<ImageBGRA8> dst;
    ASSERT_EQ(CreateImageBGRA8(*dst, 100, 4), 1);
    std::fill_n(dst->Pixels(), dst->pixelCount, Pixel8{0, 0, 0, 0});
    // The x has no cell and must not take up space either, so three cells are drawn, 20 pixels
    // apart.
    DrawDigits(u"1x+2", kit, *dst, 5, 0, 0xFFFFFF, true);
    std::vector<int> starts;
    for (int x = 0; x < 100; ++x) {
        // Notes the first column of every opaque run. The test for x == 0 keeps the look at the
        // left neighbour inside the row.
        if (dst->Row(0)[x].a == 255 && (x == 0 || dst->Row(0)[x - 1].a != 255)) starts.push_back(x);
    }
    // Cell origins at 5, 25, 45; the second pixel lit tells the cell: 1, + (10), 2.
    ASSERT_GE(starts.size(), 3u);
    EXPECT_EQ(dst->Row(0)[5 + 1 + 1].a, 255);
    EXPECT_EQ(dst->Row(0)[25 + 1 + 10].a, 255);
    EXPECT_EQ(dst->Row(0)[45 + 1 + 2].a, 255);
    // If the x had moved the position on, the 2 would start at column 65, so this column must stay
    // empty.
    EXPECT_EQ(dst->Row(0)[65].a, 0);
}

// A translucent face drawn on a transparent surface, then that surface shown
// over black as the window composes it: the face must add its own share
// (150 x 64 / 255, about 38), not that share scaled by its alpha again.
TEST(DrawPrimitives, TranslucentOnTransparentKeepsItsColourForComposition)
{
    ScopedImage<ImageBGRA8> face, surface, screen, mask;
    ASSERT_EQ(CreateImageBGRA8(*face, 4, 4), 1);
    ASSERT_EQ(CreateImageBGRA8(*surface, 4, 4), 1);
    ASSERT_EQ(CreateImageBGRA8(*screen, 4, 4), 1);
    ASSERT_EQ(CreateImageBGRA8(*mask, 4, 4), 1);
    std::fill_n(face->Pixels(), face->pixelCount, Pixel8{150, 150, 150, 64});
    std::fill_n(surface->Pixels(), surface->pixelCount, Pixel8{0, 0, 0, 0});
    std::fill_n(screen->Pixels(), screen->pixelCount, Pixel8{0, 0, 0, 255});
    std::fill_n(mask->Pixels(), mask->pixelCount, Pixel8{0, 0, 0, 0});
    // A single pixel of coverage 100 stands for the soft edge of a letter; it is used in the last
    // part below.
    mask->Pixels()[0] = Pixel8{100, 100, 100, 100};
    AlphaBlendImage(*surface, *face, 0, 0, true, 256);
    // With nothing underneath, the face owns the whole of the new alpha: (150 * 64 + 32) / 64 =
    // 150. The colour is stored at full strength and the 64 is kept in alpha alone.
    const Pixel8 drawn = surface->Pixels()[5];
    EXPECT_EQ(drawn.r, 150);
    EXPECT_EQ(drawn.a, 64);
    AlphaBlendImage(*screen, *surface, 0, 0, true, 256);
    // The share is applied once here: (64 * 150 + 127) / 255 = 38. Had the surface already stored
    // 38, this step would shrink it again to about 10.
    EXPECT_EQ(screen->Pixels()[5].r, 38);
    EXPECT_EQ(screen->Pixels()[5].a, 255);

    // A text edge (coverage 100) on a transparent surface keeps the text colour.
    std::fill_n(surface->Pixels(), surface->pixelCount, Pixel8{0, 0, 0, 0});
    DrawTextMask(*surface, *mask, 0, 0, 0xDCDCDC);
    // The same rule holds for text: the colour stays 0xDC and the coverage goes into alpha.
    // Darkened edge pixels would show as a dark fringe once the surface is composed.
    EXPECT_EQ(surface->Pixels()[0].r, 0xDC);
    EXPECT_EQ(surface->Pixels()[0].a, 100);
}
