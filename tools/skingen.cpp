// Draws the interface's skin images from code into resources/basic and
// resources/skin: one flat look (dark greys, a single blue accent, rounded
// corners), with the cell sizes the interface cuts the strips into.
//
//   skingen <resources folder>
//
// Shapes are described by coverage functions and rasterised with 4 x 4
// supersampling; texts (digits, the title) come from the interface's font kit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/ImageCodec.h"
#include "core/PixelBuffers.h"
#include "platform/FontKit.h"
#include "platform/WindowPng.h"

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

constexpr Rgba kPanel{0x2B, 0x2D, 0x31, 0xF2};
constexpr Rgba kPanelEdge{0x4A, 0x4E, 0x55, 0xFF};
constexpr Rgba kAccent{0x3B, 0x8E, 0xEA, 0xFF};
constexpr Rgba kLight{0xEB, 0xEB, 0xEB, 0xFF};
constexpr Rgba kMuted{0x8A, 0x8F, 0x98, 0xFF};
constexpr Rgba kWhite{0xFF, 0xFF, 0xFF, 0xFF};
constexpr Rgba kRed{0xE0, 0x4F, 0x4F, 0xFF};
constexpr Rgba kAmber{0xF0, 0xA5, 0x30, 0xFF};
constexpr Rgba kGreen{0x4C, 0xB8, 0x72, 0xFF};

using Shape = std::function<bool(double x, double y)>;

class Canvas {
public:
    Canvas(int w, int h) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h * 4, 0) {}
    int Width() const { return m_w; }
    int Height() const { return m_h; }

    // Paints colour over the canvas where the shape covers, offset by (ox, oy).
    void Fill(const Shape& shape, Rgba c, int ox = 0, int oy = 0, int w = -1, int h = -1)
    {
        if (w < 0) w = m_w - ox;
        if (h < 0) h = m_h - oy;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        hits += shape(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
                    }
                }
                if (hits > 0) {
                    Blend(ox + x, oy + y, c, hits * 255 / 16);
                }
            }
        }
    }

    // Paints a coverage mask (0..255) in colour at (ox, oy).
    void Mask(const platform::TextMask& m, Rgba c, int ox, int oy)
    {
        for (int y = 0; y < m.height; ++y) {
            for (int x = 0; x < m.width; ++x) {
                uint8_t v = m.coverage[static_cast<size_t>(y) * m.width + x];
                if (v) Blend(ox + x, oy + y, c, v);
            }
        }
    }

    // Stores a coverage mask as grey (R = G = B = A = coverage): the kit
    // paints digit cells by their red byte, so edges must carry partial values.
    void GreyMask(const platform::TextMask& m, int ox, int oy)
    {
        for (int y = 0; y < m.height; ++y) {
            for (int x = 0; x < m.width; ++x) {
                int X = ox + x, Y = oy + y;
                if (X < 0 || Y < 0 || X >= m_w || Y >= m_h) continue;
                uint8_t v = m.coverage[static_cast<size_t>(y) * m.width + x];
                uint8_t* p = &m_px[(static_cast<size_t>(Y) * m_w + X) * 4];
                v = std::max(v, p[3]);
                p[0] = p[1] = p[2] = p[3] = v;
            }
        }
    }

    // R, G, B, A bytes, row by row.
    const std::vector<uint8_t>& Pixels() const { return m_px; }

    int Save(const std::string& path) const
    {
        std::vector<uint8_t> bgra(m_px.size());
        for (size_t i = 0; i < m_px.size(); i += 4) {
            bgra[i] = m_px[i + 2];
            bgra[i + 1] = m_px[i + 1];
            bgra[i + 2] = m_px[i];
            bgra[i + 3] = m_px[i + 3];
        }
        return platform::WriteFramePng(path, bgra.data(), m_w, m_h, m_w * 4);
    }

private:
    // Straight-alpha "over" with the shape's coverage.
    void Blend(int x, int y, Rgba c, int coverage)
    {
        if (x < 0 || y < 0 || x >= m_w || y >= m_h) return;
        uint8_t* p = &m_px[(static_cast<size_t>(y) * m_w + x) * 4];
        double sa = c.a / 255.0 * coverage / 255.0;
        double da = p[3] / 255.0;
        double oa = sa + da * (1 - sa);
        if (oa <= 0) return;
        const uint8_t src[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i) {
            double v = (src[i] * sa + p[i] * da * (1 - sa)) / oa;
            p[i] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
        }
        p[3] = static_cast<uint8_t>(std::lround(oa * 255));
    }

    int m_w, m_h;
    std::vector<uint8_t> m_px;  // R, G, B, A
};

// Shape helpers, in pixel coordinates of the drawing area.
Shape RoundRect(double l, double t, double r, double b, double rad)
{
    return [=](double x, double y) {
        if (x < l || x > r || y < t || y > b) return false;
        double cx = std::clamp(x, l + rad, r - rad);
        double cy = std::clamp(y, t + rad, b - rad);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
    };
}

Shape Ring(const Shape& outer, const Shape& inner)
{
    return [=](double x, double y) { return outer(x, y) && !inner(x, y); };
}

Shape Circle(double cx, double cy, double rad)
{
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad; };
}

Shape Segment(double x0, double y0, double x1, double y1, double width)
{
    return [=](double x, double y) {
        double dx = x1 - x0, dy = y1 - y0;
        double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        double px = x0 + t * dx - x, py = y0 + t * dy - y;
        return px * px + py * py <= width * width / 4;
    };
}

Shape Triangle(double ax, double ay, double bx, double by, double cx, double cy)
{
    return [=](double x, double y) {
        auto side = [](double x1, double y1, double x2, double y2, double x3, double y3) {
            return (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3);
        };
        double d1 = side(x, y, ax, ay, bx, by), d2 = side(x, y, bx, by, cx, cy),
               d3 = side(x, y, cx, cy, ax, ay);
        bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
        return !(neg && pos);
    };
}

Shape Any(std::vector<Shape> parts)
{
    return [=](double x, double y) {
        for (const Shape& s : parts) {
            if (s(x, y)) return true;
        }
        return false;
    };
}

platform::TextMask Text(const std::u16string& text, int height, bool bold)
{
    platform::FontSpec font;
    font.face = u"DejaVu Sans";
    font.height = height;
    font.weight = bold ? 700 : 400;
    platform::TextMask m;
    platform::CFontKit::Instance().Render(text, font, m);
    return m;
}

std::string g_root;
int g_failures = 0;

void Save(const Canvas& c, const std::string& folder, const std::string& name)
{
    std::string path = g_root + "/" + folder + "/" + name;
    if (!c.Save(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        ++g_failures;
    }
}

// A rounded panel with a one-pixel lighter edge.
void Panel(Canvas& c, Rgba fill, Rgba edge, double rad)
{
    double w = c.Width(), h = c.Height();
    c.Fill(RoundRect(0, 0, w, h, rad), edge);
    c.Fill(RoundRect(1, 1, w - 1, h - 1, rad - 1), fill);
}

void Frames()
{
    Canvas frame(60, 60);
    Panel(frame, kPanel, kPanelEdge, 8);
    Save(frame, "basic", "frame.png");

    // Only the red channel matters: it is the brightness of the face.
    Canvas btn(60, 30);
    btn.Fill(RoundRect(0, 0, 60, 30, 6), Rgba{0xFF, 0xFF, 0xFF, 0xFF});
    btn.Fill(RoundRect(1.5, 1.5, 58.5, 28.5, 5), Rgba{0x70, 0x70, 0x70, 0xFF});
    Save(btn, "basic", "btn.png");

    Canvas round(40, 40);
    Panel(round, Rgba{0x36, 0x39, 0x3F, 0xFF}, kPanelEdge, 6);
    Save(round, "basic", "roundframe.png");

    Canvas tabbk(40, 24);
    tabbk.Fill(RoundRect(0, 0, 40, 24, 5), Rgba{kAccent.r, kAccent.g, kAccent.b, 0xC0});
    Save(tabbk, "basic", "tabtitlebk.png");

    Canvas tip(40, 40);
    Panel(tip, Rgba{0x1E, 0x20, 0x24, 0xEE}, Rgba{0x5A, 0x5E, 0x66, 0xFF}, 6);
    Save(tip, "basic", "tip.png");

    Canvas point(12, 8);
    point.Fill(Triangle(0, 0, 12, 0, 6, 8), Rgba{0x1E, 0x20, 0x24, 0xEE});
    Save(point, "basic", "tippoint.png");

    Canvas kbd(32, 32);
    kbd.Fill(Ring(RoundRect(0, 0, 32, 32, 7), RoundRect(2, 2, 30, 30, 5)), kAccent);
    Save(kbd, "basic", "kbd.png");

    // As wide as the bars (17 px), so the nine-grid maps it column for
    // column; the margins are clear, so the one repeated centre column is too.
    Canvas scroll(17, 60);
    scroll.Fill(RoundRect(4, 0, 13, 60, 4), Rgba{0x9A, 0x9F, 0xA8, 0xB0});
    Save(scroll, "basic", "scrollbar.png");

    Canvas sliderbar(80, 20);
    sliderbar.Fill(RoundRect(4, 8, 76, 12, 2), Rgba{0x5A, 0x5E, 0x66, 0xFF});
    Save(sliderbar, "basic", "sliderbar.png");

    Canvas slider(16, 16);
    slider.Fill(Circle(8, 8, 7), kLight);
    slider.Fill(Circle(8, 8, 3), kAccent);
    Save(slider, "basic", "slider.png");

    Canvas mpanel(40, 40);
    mpanel.Fill(RoundRect(2, 2, 38, 38, 6), Rgba{0xFF, 0xFF, 0xFF, 0x28});
    Save(mpanel, "basic", "mpanel.png");

    Canvas icon(16, 16);
    icon.Fill(RoundRect(1, 1, 15, 15, 4), kAccent);
    icon.Mask(Text(u"B", 13, true), kWhite, 4, 1);
    Save(icon, "basic", "defwndicon.png");

    Canvas pen(16, 16);
    pen.Fill(Segment(4, 12, 12, 4, 3.2), kLight);
    pen.Fill(Triangle(2, 14, 2.5, 11, 5, 13.5), kLight);
    Save(pen, "basic", "propedit.png");
}

// Digits as grey coverage masks (the kit paints them by their red byte).
void Digits()
{
    const std::u16string glyphs = u"0123456789+";
    Canvas large(20 * 11, 27);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        platform::TextMask m = Text(std::u16string(1, glyphs[i]), 27, true);
        large.GreyMask(m, static_cast<int>(i) * 20 + (20 - m.width) / 2, 0);
    }
    Save(large, "basic", "digi.png");

    // A 3 x 5 pixel font in 5-pixel cells, 7 high.
    static const char* small[11] = {
        "111101101101111", "010110010010111", "111001111100111", "111001111001111",
        "101101111001001", "111100111001111", "111100111101111", "111001001001001",
        "111101111101111", "111101111001111", "000010111010000",
    };
    Canvas tiny(5 * 11, 7);
    for (int d = 0; d < 11; ++d) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 3; ++x) {
                if (small[d][y * 3 + x] == '1') {
                    tiny.Fill([](double, double) { return true; }, kWhite, d * 5 + 1 + x, 1 + y, 1, 1);
                }
            }
        }
    }
    Save(tiny, "basic", "smalldigi.png");
}

void ControlIcons()
{
    // checkbox.png: off, on, disabled off, disabled on (20-pixel cells).
    Canvas check(80, 20);
    for (int i = 0; i < 4; ++i) {
        bool on = i % 2 == 1, disabled = i >= 2;
        Rgba edge = disabled ? Rgba{0x5A, 0x5E, 0x66, 0xFF} : kMuted;
        Rgba fill = disabled ? Rgba{0x5A, 0x5E, 0x66, 0xFF} : kAccent;
        int ox = i * 20;
        if (on) {
            check.Fill(RoundRect(3, 3, 17, 17, 3), fill, ox, 0, 20, 20);
            check.Fill(Any({Segment(6, 10, 9, 13, 2), Segment(9, 13, 14, 7, 2)}), kWhite, ox, 0, 20, 20);
        } else {
            check.Fill(Ring(RoundRect(3, 3, 17, 17, 3), RoundRect(4.5, 4.5, 15.5, 15.5, 2)), edge, ox, 0, 20, 20);
        }
    }
    Save(check, "basic", "checkbox.png");

    // expand.png: collapsed (pointing right), expanded (pointing down).
    Canvas expand(32, 16);
    expand.Fill(Triangle(6, 4, 11, 8, 6, 12), kLight, 0, 0, 16, 16);
    expand.Fill(Triangle(4, 6, 12, 6, 8, 11), kLight, 16, 0, 16, 16);
    Save(expand, "basic", "expand.png");

    // ratio.png: radio off, on, disabled off, disabled on.
    Canvas radio(80, 20);
    for (int i = 0; i < 4; ++i) {
        bool on = i % 2 == 1, disabled = i >= 2;
        Rgba edge = disabled ? Rgba{0x5A, 0x5E, 0x66, 0xFF} : kMuted;
        Rgba dot = disabled ? Rgba{0x5A, 0x5E, 0x66, 0xFF} : kAccent;
        radio.Fill(Ring(Circle(10, 10, 7), Circle(10, 10, 5.5)), on ? dot : edge, i * 20, 0, 20, 20);
        if (on) {
            radio.Fill(Circle(10, 10, 3.5), dot, i * 20, 0, 20, 20);
        }
    }
    Save(radio, "basic", "ratio.png");

    // indicator.png: corner handle, edge handle, outer range handle, inner
    // range handle, (unused), shift marker; 12-pixel cells.
    Canvas ind(72, 12);
    ind.Fill(Ring(RoundRect(1, 1, 11, 11, 1), RoundRect(3, 3, 9, 9, 0.5)), kWhite, 0, 0, 12, 12);
    ind.Fill(Ring(Circle(6, 6, 5), Circle(6, 6, 3.2)), kWhite, 12, 0, 12, 12);
    ind.Fill(Triangle(6, 1, 11, 11, 1, 11), kLight, 24, 0, 12, 12);
    ind.Fill(Triangle(6, 3, 10, 11, 2, 11), kAccent, 36, 0, 12, 12);
    ind.Fill(Triangle(1, 1, 11, 1, 6, 11), kAmber, 60, 0, 12, 12);
    Save(ind, "basic", "indicator.png");

    // menuicon.png (basic): submenu arrow, check mark, spare dot; 16-pixel cells.
    Canvas menu(48, 16);
    menu.Fill(Any({Segment(6, 4, 10, 8, 1.6), Segment(10, 8, 6, 12, 1.6)}), kLight, 0, 0, 16, 16);
    menu.Fill(Any({Segment(3.5, 8.5, 6.5, 11.5, 1.8), Segment(6.5, 11.5, 12.5, 4.5, 1.8)}), kLight, 16, 0, 16, 16);
    menu.Fill(Circle(8, 8, 2.5), kLight, 32, 0, 16, 16);
    Save(menu, "basic", "menuicon.png");
}

void WindowButtons()
{
    auto button = [](const std::string& name, const Shape& glyph, Rgba colour) {
        Canvas c(20, 20);
        c.Fill(glyph, colour);
        Save(c, "skin", name);
    };
    button("close.png", Any({Segment(6, 6, 14, 14, 1.6), Segment(14, 6, 6, 14, 1.6)}), kLight);
    button("minimal.png", Segment(5, 14, 15, 14, 1.6), kLight);
    button("maximal.png", Ring(RoundRect(5, 5, 15, 15, 1), RoundRect(6.6, 6.6, 13.4, 13.4, 0.5)), kLight);
    button("restore.png", Any({Ring(RoundRect(4, 7, 13, 16, 1), RoundRect(5.6, 8.6, 11.4, 14.4, 0.5)),
                               Segment(7, 4.8, 15.2, 4.8, 1.6), Segment(15.2, 4.8, 15.2, 13, 1.6)}),
           kLight);
    button("left.png", Any({Segment(12, 5, 7, 10, 1.8), Segment(7, 10, 12, 15, 1.8)}), kLight);
    button("right.png", Any({Segment(8, 5, 13, 10, 1.8), Segment(13, 10, 8, 15, 1.8)}), kLight);

    auto small = [](const std::string& name, const Shape& glyph) {
        Canvas c(16, 16);
        c.Fill(glyph, kLight);
        Save(c, "skin", name);
    };
    small("add.png", Any({Segment(3, 8, 13, 8, 1.8), Segment(8, 3, 8, 13, 1.8)}));
    small("sub.png", Segment(3, 8, 13, 8, 1.8));
    small("menucopy.png", Any({Ring(RoundRect(2, 4, 10, 14, 1), RoundRect(3.4, 5.4, 8.6, 12.6, 0.5)),
                               Ring(RoundRect(6, 1.5, 14, 11.5, 1), RoundRect(7.4, 2.9, 12.6, 10.1, 0.5))}));
    small("menucut.png", Any({Ring(Circle(4.5, 12, 2.5), Circle(4.5, 12, 1.2)),
                              Ring(Circle(11.5, 12, 2.5), Circle(11.5, 12, 1.2)),
                              Segment(5.5, 10, 11, 2, 1.4), Segment(10.5, 10, 5, 2, 1.4)}));
    small("menupaste.png", Any({Ring(RoundRect(2.5, 3, 13.5, 15, 1.5), RoundRect(4, 4.5, 12, 13.5, 1)),
                                RoundRect(5.5, 1.5, 10.5, 4.5, 1)}));
    small("menuundo.png", Any({Segment(4, 7, 10, 7, 1.6), Triangle(1.5, 7, 5.5, 3.5, 5.5, 10.5),
                               Ring(Circle(10, 10, 4), Circle(10, 10, 2.4)), }));
    small("menuredo.png", Any({Segment(6, 7, 12, 7, 1.6), Triangle(14.5, 7, 10.5, 3.5, 10.5, 10.5),
                               Ring(Circle(6, 10, 4), Circle(6, 10, 2.4))}));
}

void SkinStrips()
{
    // picviewtool.png: zoom in, zoom out, (spare), real size, best fit; 28-pixel cells,
    // in the order the picture view's toolbar takes them.
    Canvas tool(28 * 5, 20);
    auto cell = [&tool](int i, const Shape& glyph) { tool.Fill(glyph, kLight, i * 28 + 4, 0, 20, 20); };
    cell(0, Any({Ring(Circle(8, 8, 6), Circle(8, 8, 4.4)), Segment(12.5, 12.5, 17, 17, 2.2),
                 Segment(5, 8, 11, 8, 1.6), Segment(8, 5, 8, 11, 1.6)}));
    cell(1, Any({Ring(Circle(8, 8, 6), Circle(8, 8, 4.4)), Segment(12.5, 12.5, 17, 17, 2.2),
                 Segment(5, 8, 11, 8, 1.6)}));
    cell(2, Circle(10, 10, 2));
    tool.Mask(Text(u"1:1", 11, true), kLight, 3 * 28 + 5, 4);
    cell(4, Any({Segment(3, 3, 8, 3, 1.6), Segment(3, 3, 3, 8, 1.6), Segment(17, 17, 12, 17, 1.6),
                 Segment(17, 17, 17, 12, 1.6), Segment(17, 3, 12, 3, 1.6), Segment(17, 3, 17, 8, 1.6),
                 Segment(3, 17, 8, 17, 1.6), Segment(3, 17, 3, 12, 1.6)}));
    Save(tool, "skin", "picviewtool.png");

    // messagebox.png: notice, question, warning question, failure; 64-pixel cells.
    Canvas box(64 * 4, 64);
    const Rgba colours[4] = {kAccent, kGreen, kAmber, kRed};
    const char16_t* marks[4] = {u"i", u"?", u"!", u"\u00D7"};
    for (int i = 0; i < 4; ++i) {
        box.Fill(Circle(32, 32, 26), colours[i], i * 64, 0, 64, 64);
        platform::TextMask m = Text(marks[i], 40, true);
        box.Mask(m, kWhite, i * 64 + (64 - m.width) / 2, (64 - m.height) / 2);
    }
    Save(box, "skin", "messagebox.png");

    // title.png: the program's name in the title strip.
    platform::TextMask name = Text(u"Brevant", 18, true);
    Canvas title(name.width + 34, 30);
    title.Fill(RoundRect(8, 9, 22, 23, 3), kAccent);
    title.Mask(name, kLight, 30, 7);
    Save(title, "skin", "title.png");
}

// The main window's images: the tab frame, the help button's icon and the
// about box.
void ShellImages()
{
    Canvas tabFrame(48, 48);
    Panel(tabFrame, Rgba{0x24, 0x26, 0x2A, 0xF6}, kPanelEdge, 10);
    tabFrame.Fill(RoundRect(1, 1, 47, 34, 9), Rgba{0x30, 0x33, 0x38, 0xFF});
    Save(tabFrame, "skin", "maintabframe.png");

    Canvas help(16, 16);
    help.Fill(Ring(Circle(8, 8, 7), Circle(8, 8, 5.6)), kLight);
    platform::TextMask mark = Text(u"?", 11, true);
    help.Mask(mark, kLight, (16 - mark.width) / 2, (16 - mark.height) / 2);
    Save(help, "skin", "help.png");

    Canvas about(560, 320);
    Panel(about, Rgba{0x26, 0x28, 0x2C, 0xFA}, kPanelEdge, 14);
    about.Fill(Circle(120, 150, 70), kAccent);
    about.Fill(Ring(Circle(120, 150, 52), Circle(120, 150, 40)), kWhite);
    about.Fill(Circle(142, 128, 12), kWhite);
    platform::TextMask name = Text(u"Brevant", 48, true);
    about.Mask(name, kLight, 230, 100);
    platform::TextMask line = Text(u"Photo editor and cut-out", 18, false);
    about.Mask(line, kMuted, 232, 170);
    about.Fill(Segment(232, 255, 529, 255, 1), kPanelEdge);
    Save(about, "skin", "about.png");
}

// The album list's pictures: the folder and unknown-file placeholders (200 x
// 200; the folder body covers the boxes that hold a folder's miniatures, from
// (58, 57) to (194, 169)), the file-type icons (20-pixel cells in type order
// JPEG, BMP, GIF, PNG, TIFF, TGA, PCX, raw), the EXIF badge and the list's
// camera background.
void AlbumSkins()
{
    Canvas folder(200, 200);
    folder.Fill(RoundRect(14, 24, 92, 48, 6), Rgba{0xC8, 0x8A, 0x2A, 0xFF});
    folder.Fill(RoundRect(14, 36, 198, 182, 8), Rgba{0xE8, 0xA8, 0x3C, 0xFF});
    folder.Fill(RoundRect(18, 44, 194, 178, 6), Rgba{0xF2, 0xBA, 0x50, 0xFF});
    Save(folder, "skin", "folderthumb.png");

    Canvas unknown(200, 200);
    unknown.Fill(RoundRect(44, 20, 156, 180, 8), Rgba{0x5A, 0x5E, 0x66, 0xFF});
    unknown.Fill(RoundRect(48, 24, 152, 176, 6), Rgba{0x3A, 0x3D, 0x43, 0xFF});
    platform::TextMask mark = Text(u"?", 72, true);
    unknown.Mask(mark, kMuted, (200 - mark.width) / 2, (200 - mark.height) / 2);
    Save(unknown, "skin", "unknownthumb.png");

    const char16_t* letters[8] = {u"J", u"B", u"G", u"P", u"T", u"A", u"X", u"R"};
    const Rgba colours[8] = {kAccent, kMuted, kGreen, Rgba{0x9B, 0x6B, 0xE0, 0xFF},
                             kAmber, kMuted, kMuted, kRed};
    Canvas types(20 * 8, 20);
    for (int i = 0; i < 8; ++i) {
        types.Fill(RoundRect(2, 3, 18, 17, 3), colours[i], i * 20, 0, 20, 20);
        platform::TextMask m = Text(letters[i], 12, true);
        types.Mask(m, kWhite, i * 20 + (20 - m.width) / 2, (20 - m.height) / 2);
    }
    Save(types, "skin", "imgtype.png");

    platform::TextMask exifText = Text(u"EXIF", 10, true);
    Canvas exif(exifText.width + 8, 14);
    exif.Fill(RoundRect(0, 0, exif.Width(), 14, 3), Rgba{0x00, 0x00, 0x00, 0xFF});
    exif.Mask(exifText, kWhite, 4, (14 - exifText.height) / 2);
    Save(exif, "skin", "exif.png");

    Canvas camera(160, 110);
    const Rgba faint{0x30, 0x32, 0x36, 0xFF};
    camera.Fill(Ring(RoundRect(10, 24, 150, 100, 10), RoundRect(14, 28, 146, 96, 8)), faint);
    camera.Fill(Ring(RoundRect(52, 12, 104, 28, 4), RoundRect(56, 16, 100, 26, 2)), faint);
    camera.Fill(Ring(Circle(80, 62, 28), Circle(80, 62, 24)), faint);
    camera.Fill(Ring(Circle(80, 62, 16), Circle(80, 62, 13)), faint);
    Save(camera, "skin", "camera.png");
}

// viewmode.png: the view-mode column of the filter dialogs; 16-pixel cells:
// before, after, above and below, side by side, document, blend mode, mask
// set, no mask.
void FilterViewIcons()
{
    Canvas icons(16 * 8, 16);
    auto cell = [&icons](int i, const Shape& glyph, Rgba colour) { icons.Fill(glyph, colour, i * 16, 0, 16, 16); };
    const Shape frame = Ring(RoundRect(1.5, 2.5, 14.5, 13.5, 1.5), RoundRect(3, 4, 13, 12, 0.5));
    cell(0, frame, kMuted);
    cell(0, Triangle(4, 11, 7.5, 6, 11, 11), kMuted);
    cell(1, frame, kLight);
    cell(1, Triangle(4, 11, 7.5, 6, 11, 11), kAccent);
    cell(2, frame, kLight);
    cell(2, Segment(2, 8, 14, 8, 1.2), kLight);
    cell(2, RoundRect(3, 8.6, 13, 12, 0.5), kAccent);
    cell(3, frame, kLight);
    cell(3, Segment(8, 3, 8, 13, 1.2), kLight);
    cell(3, RoundRect(8.6, 4, 13, 12, 0.5), kAccent);
    cell(4, Ring(Circle(8, 8, 6.5), Circle(8, 8, 5)), kLight);
    cell(4, Circle(8, 8, 2.5), kAccent);
    cell(5, Circle(6, 8, 4.5), kLight);
    cell(5, Ring(Circle(10, 8, 4.5), Circle(10, 8, 3.2)), kAccent);
    cell(6, Circle(8, 8, 6), kAccent);
    cell(6, Ring(Circle(8, 8, 6), Circle(8, 8, 4.8)), kLight);
    cell(7, Ring(Circle(8, 8, 6), Circle(8, 8, 4.8)), kMuted);
    Save(icons, "basic", "viewmode.png");
}
// menuicon.png (skin): the editor menu's icons in 16-pixel cells, in the
// index order the menu tables use (0 is spare).
void EditorMenuIcons()
{
    constexpr int kCells = 29;
    Canvas icons(16 * kCells, 16);
    auto cell = [&icons](int i, const Shape& glyph, Rgba c = kLight) { icons.Fill(glyph, c, i * 16, 0, 16, 16); };
    const Shape frame = Ring(RoundRect(2, 3, 14, 13, 1.5), RoundRect(3.4, 4.4, 12.6, 11.6, 0.5));
    cell(1, Any({Ring(Circle(8, 8, 6.5), Circle(8, 8, 5.2)), Segment(8, 2, 8, 14, 1.2), Segment(2, 8, 14, 8, 1.2)}));
    cell(2, Any({Segment(3, 4, 13, 2, 1.3), Segment(13, 2, 14, 13, 1.3), Segment(14, 13, 2, 14, 1.3),
                 Segment(2, 14, 3, 4, 1.3)}));
    cell(3, Any({Ring(RoundRect(1, 5, 11, 15, 1), RoundRect(2.4, 6.4, 9.6, 13.6, 0.5)), Segment(8, 8, 14, 2, 1.4),
                 Segment(10, 2, 14, 2, 1.4), Segment(14, 2, 14, 6, 1.4)}));
    cell(4, Any({Segment(2, 12, 6, 4, 1.4), Segment(6, 4, 10, 12, 1.4), Segment(10, 12, 14, 4, 1.4)}));
    cell(5, Any({Segment(4, 1, 4, 12, 1.5), Segment(4, 12, 15, 12, 1.5), Segment(1, 4, 12, 4, 1.5),
                 Segment(12, 4, 12, 15, 1.5)}));
    cell(6, Any({Segment(2, 14, 2, 9, 2), Segment(6, 14, 6, 5, 2), Segment(10, 14, 10, 7, 2), Segment(14, 14, 14, 3, 2)}),
         kAccent);
    cell(7, Any({Ring(Circle(8, 8, 6.5), Circle(8, 8, 5.2)), [](double x, double y) {
                     return (x - 8) * (x - 8) + (y - 8) * (y - 8) <= 6.5 * 6.5 && x < 8;
                 }}), kAccent);
    cell(8, Any({RoundRect(1, 1, 7, 7, 1), RoundRect(9, 1, 15, 7, 1), RoundRect(1, 9, 7, 15, 1), RoundRect(9, 9, 15, 15, 1)}));
    cell(9, Any({Segment(3, 13, 10, 6, 2), Circle(11.5, 4.5, 3)}));
    cell(10, Any({frame, Segment(5, 3, 5, 13, 1), Segment(11, 3, 11, 13, 1)}), kAmber);
    cell(11, Any({Ring(RoundRect(1, 1, 15, 15, 1), RoundRect(2.2, 2.2, 13.8, 13.8, 0.5)),
                  Segment(3, 13, 7, 10, 1.4), Segment(7, 10, 10, 5, 1.4), Segment(10, 5, 13, 3, 1.4)}));
    cell(12, Any({Ring(RoundRect(1, 1, 15, 15, 1), RoundRect(2.2, 2.2, 13.8, 13.8, 0.5)),
                  Segment(3, 11, 8, 5, 1.4), Segment(8, 5, 13, 11, 1.4)}), kGreen);
    cell(13, Any({Circle(6, 6, 4), Circle(10, 10, 4)}), kAmber);
    cell(14, Any({Circle(3, 4, 1.2), Circle(8, 3, 1.2), Circle(13, 5, 1.2), Circle(5, 9, 1.2), Circle(11, 10, 1.2),
                  Circle(3, 13, 1.2), Circle(8, 13, 1.2), Circle(13, 14, 1.2)}));
    cell(15, Any({Circle(8, 6, 4), RoundRect(3, 10, 13, 15, 3)}), kAmber);
    cell(16, Any({Segment(8, 1, 8, 15, 1.2), Segment(1, 8, 15, 8, 1.2), Segment(3, 3, 13, 13, 1), Segment(13, 3, 3, 13, 1),
                  Circle(8, 8, 2.2)}));
    cell(17, [](double x, double y) { return x > 1 && x < 15 && y > 1 && y < 15 && (static_cast<int>(x) % 2 == 0 || y > x); });
    cell(18, Any({Segment(2, 5, 14, 5, 1.5), Segment(2, 8, 12, 8, 1.5), Segment(4, 11, 14, 11, 1.5)}), kMuted);
    cell(19, Any({frame, Circle(8, 8, 2.5)}), kAccent);
    cell(20, Any({Segment(3, 13, 11, 5, 3), RoundRect(10, 2, 15, 7, 1)}));
    cell(21, Any({Circle(8, 8, 3), Ring(Circle(8, 8, 6.5), Circle(8, 8, 5.3))}), kAmber);
    cell(22, Any({Segment(3, 13, 11, 5, 1.6), Triangle(12, 1, 13.2, 3.8, 10.8, 3.8), Triangle(12, 7, 13.2, 4.2, 10.8, 4.2),
                  Triangle(9, 4, 11.8, 2.8, 11.8, 5.2), Triangle(15, 4, 12.2, 2.8, 12.2, 5.2)}), kAmber);
    cell(23, Any({Ring(Circle(8, 8, 6.5), Circle(8, 8, 5.2)), Segment(8, 7, 8, 12, 1.6), Circle(8, 4.6, 1)}), kAccent);
    cell(24, Any({Ring(RoundRect(2, 2, 14, 14, 1.5), RoundRect(3.4, 3.4, 12.6, 12.6, 0.5)), RoundRect(5, 2, 11, 6, 0.5),
                  RoundRect(5, 9, 11, 14, 0.5)}));
    cell(25, Any({Ring(RoundRect(1, 6, 15, 12, 1), RoundRect(2.4, 7.4, 13.6, 10.6, 0.5)), RoundRect(4, 2, 12, 6, 0.5),
                  RoundRect(4, 11, 12, 15, 0.5)}));
    cell(26, Any({Segment(5, 6, 11, 6, 1.6), Triangle(1.5, 6, 6, 2, 6, 10),
                  [](double x, double y) { double r = std::hypot(x - 11, y - 10); return x >= 11 && r >= 3.2 && r <= 4.8; },
                  Segment(11, 14, 6, 14, 1.6)}));
    cell(27, Any({Segment(5, 6, 11, 6, 1.6), Triangle(14.5, 6, 10, 2, 10, 10),
                  [](double x, double y) { double r = std::hypot(x - 5, y - 10); return x <= 5 && r >= 3.2 && r <= 4.8; },
                  Segment(5, 14, 10, 14, 1.6)}));
    cell(28, Any({RoundRect(1, 4, 9, 12, 1), Ring(RoundRect(6, 1, 15, 10, 1), RoundRect(7.4, 2.4, 13.6, 8.6, 0.5))}));
    Save(icons, "skin", "menuicon.png");
}

// The edit page's adjust strip: film.png (the strip's film background, drawn
// as a nine-grid with 80 x 68 corners), adjust.png (the big buttons'
// pictures, 80-pixel cells: transform, exposure, colour, enhancement,
// masking) and menu.png (the main menu button's picture).
void AdjustStrip()
{
    Canvas film(180, 160);
    film.Fill([](double, double) { return true; }, Rgba{0x1C, 0x1D, 0x20, 0xFF});
    for (int y = 0; y < 160; y += 16) {
        film.Fill(RoundRect(5, y + 5, 13, y + 11, 1.5), Rgba{0x3A, 0x3C, 0x41, 0xFF});
        film.Fill(RoundRect(167, y + 5, 175, y + 11, 1.5), Rgba{0x3A, 0x3C, 0x41, 0xFF});
    }
    film.Fill(RoundRect(18, 0, 162, 160, 0), Rgba{0x24, 0x26, 0x2A, 0xFF});
    Save(film, "skin", "film.png");

    Canvas adjust(80 * 5, 64);
    auto cell = [&adjust](int i, const Shape& glyph, Rgba c) { adjust.Fill(glyph, c, i * 80, 0, 80, 64); };
    const Shape photo = Ring(RoundRect(16, 10, 64, 54, 4), RoundRect(19, 13, 61, 51, 2));
    cell(0, Any({Ring(Circle(40, 32, 22), Circle(40, 32, 18.5)), Triangle(58, 18, 68, 22, 60, 28),
                 Segment(28, 32, 52, 32, 3), Segment(40, 20, 40, 44, 3)}), kLight);
    cell(1, Any({Circle(40, 32, 10), Segment(40, 6, 40, 15, 3), Segment(40, 49, 40, 58, 3), Segment(14, 32, 23, 32, 3),
                 Segment(57, 32, 66, 32, 3), Segment(22, 14, 28, 20, 3), Segment(52, 44, 58, 50, 3),
                 Segment(58, 14, 52, 20, 3), Segment(28, 44, 22, 50, 3)}), kAmber);
    cell(2, Any({Circle(32, 26, 12)}), kRed);
    cell(2, Any({Circle(48, 26, 12)}), kGreen);
    cell(2, Any({Circle(40, 40, 12)}), kAccent);
    cell(3, Any({photo, Triangle(22, 48, 36, 28, 48, 48), Circle(52, 24, 4)}), kLight);
    cell(4, Any({photo, Circle(40, 26, 7), RoundRect(29, 35, 51, 51, 8)}), kAccent);
    Save(adjust, "skin", "adjust.png");

    Canvas menu(24, 24);
    menu.Fill(Any({Segment(4, 7, 20, 7, 2.4), Segment(4, 12, 20, 12, 2.4), Segment(4, 17, 20, 17, 2.4)}), kLight);
    Save(menu, "skin", "menu.png");
}


// The edit page's tool palette: toolbar.png (24-pixel cells, one per tool by
// its frame number; cells 5 and 11 are unused) and no.png (the no-tool button).
void ToolPalette()
{
    constexpr int kCells = 17;
    Canvas bar(24 * kCells, 24);
    auto cell = [&bar](int i, const Shape& glyph, Rgba c = kLight) { bar.Fill(glyph, c, i * 24, 0, 24, 24); };
    auto dashed = [](const Shape& outline) {
        return [=](double x, double y) { return outline(x, y) && (static_cast<int>((x + y) / 3) % 2 == 0); };
    };
    // 0 polygon lasso, 1 rectangle, 2 ellipse, 4 freehand lasso.
    cell(0, Any({Segment(4, 18, 6, 5, 1.6), Segment(6, 5, 19, 8, 1.6), Segment(19, 8, 14, 14, 1.6),
                 Segment(14, 14, 20, 19, 1.6), Segment(20, 19, 4, 18, 1.6)}));
    cell(1, dashed(Ring(RoundRect(3, 5, 21, 19, 0.5), RoundRect(4.6, 6.6, 19.4, 17.4, 0.1))));
    cell(2, dashed(Ring(Circle(12, 12, 9), Circle(12, 12, 7.4))));
    cell(3, Any({Circle(8, 9, 4)}), kRed);
    cell(3, Any({Circle(16, 9, 4)}), kGreen);
    cell(3, Any({Circle(12, 16, 4)}), kAccent);
    cell(4, Any({[](double x, double y) {
                     double r = std::hypot((x - 12) / 9, (y - 10) / 6);
                     return r >= 0.82 && r <= 1.0 && !(x < 10 && y > 12);
                 },
                 Segment(6, 14, 8, 21, 1.6)}));
    // 6 clone brush, 7 free paint.
    cell(6, Any({RoundRect(8, 3, 16, 12, 2), RoundRect(4, 12, 20, 16, 1.5), RoundRect(3, 18, 21, 21, 1)}));
    cell(7, Any({Segment(19, 3, 10, 14, 2.6), Circle(8, 17, 3.4), Segment(5, 20, 3, 22, 2)}), kAmber);
    // 8 shape warp, 9 repair, 10 red-eye.
    cell(8, Any({[](double x, double y) {
                     double bend = 3 * std::sin((y - 2) / 20 * 3.14159);
                     return std::fabs(x - 8 - bend) < 0.9 || std::fabs(x - 16 - bend) < 0.9 ||
                            (std::fabs(y - 8) < 0.9 && x > 3 && x < 21) || (std::fabs(y - 16) < 0.9 && x > 3 && x < 21);
                 }}));
    cell(9, Any({Segment(5, 19, 19, 5, 7), }), kLight);
    cell(9, Any({Circle(10, 12, 1), Circle(12, 10, 1), Circle(14, 12, 1), Circle(12, 14, 1)}), kMuted);
    cell(10, Any({[](double x, double y) {
                      double r = std::hypot((x - 12) / 10, (y - 12) / 6);
                      return r >= 0.8 && r <= 1.0;
                  }}));
    cell(10, Circle(12, 12, 3.4), kRed);
    // 12 crop, 13 free crop, 14 move, 15 transform, 16 text.
    cell(12, Any({Segment(7, 2, 7, 17, 2), Segment(7, 17, 22, 17, 2), Segment(2, 7, 17, 7, 2),
                  Segment(17, 7, 17, 22, 2)}));
    cell(13, Any({Segment(5, 5, 19, 3, 1.6), Segment(19, 3, 21, 20, 1.6), Segment(21, 20, 3, 18, 1.6),
                  Segment(3, 18, 5, 5, 1.6), Circle(5, 5, 2), Circle(19, 3, 2), Circle(21, 20, 2), Circle(3, 18, 2)}),
         kAccent);
    cell(14, Any({Segment(12, 3, 12, 21, 1.6), Segment(3, 12, 21, 12, 1.6), Triangle(12, 1, 9, 5, 15, 5),
                  Triangle(12, 23, 9, 19, 15, 19), Triangle(1, 12, 5, 9, 5, 15), Triangle(23, 12, 19, 9, 19, 15)}));
    cell(15, Any({Ring(RoundRect(5, 5, 19, 19, 0.5), RoundRect(6.4, 6.4, 17.6, 17.6, 0.1)), RoundRect(3, 3, 7, 7, 0.5),
                  RoundRect(17, 3, 21, 7, 0.5), RoundRect(3, 17, 7, 21, 0.5), RoundRect(17, 17, 21, 21, 0.5)}),
         kAccent);
    cell(16, Any({RoundRect(5, 4, 19, 7, 0.5), RoundRect(10.5, 4, 13.5, 20, 0.5), RoundRect(8, 18, 16, 20, 0.5)}));
    Save(bar, "skin", "toolbar.png");

    Canvas none(24, 24);
    none.Fill(Any({Ring(Circle(12, 12, 9), Circle(12, 12, 7)), Segment(6, 18, 18, 6, 2)}), kMuted);
    Save(none, "skin", "no.png");
}
// The edit page's history panel: history.png, 28-pixel cells of 30 rows:
// undo, redo, apply to other photos, and the replayable step's 16 x 16 mark
// in the top-left of the fourth cell.
void HistoryPanel()
{
    Canvas c(28 * 4, 30);
    auto cell = [&c](int i, const Shape& glyph, Rgba colour) { c.Fill(glyph, colour, i * 28, 0, 28, 30); };
    cell(0, Any({Ring(Circle(15, 16, 8), Circle(15, 16, 5.5)), Triangle(3, 14, 11, 14, 7, 20)}), kLight);
    cell(0, RoundRect(14, 17, 28, 28, 0), Rgba{0, 0, 0, 0});
    cell(1, Any({Ring(Circle(13, 16, 8), Circle(13, 16, 5.5)), Triangle(17, 14, 25, 14, 21, 20)}), kLight);
    cell(2, Any({RoundRect(7, 9, 21, 22, 3), Segment(14, 4, 14, 9, 2), Circle(14, 4, 2)}), kAccent);
    cell(2, Any({Circle(11, 15, 1.8), Circle(17, 15, 1.8)}), kWhite);
    cell(3, Any({Circle(8, 8, 6)}), kAccent);
    cell(3, Triangle(6, 5, 6, 11, 11, 8), kWhite);
    Save(c, "skin", "history.png");
}

// The edit page's layer panel: layertool.png, 28-pixel cells of 28 rows:
// new, delete, merge down, rename, save, three spare cells, move up, move down.
void LayerPanel()
{
    Canvas c(28 * 10, 28);
    auto cell = [&c](int i, const Shape& glyph, Rgba colour) { c.Fill(glyph, colour, i * 28, 0, 28, 28); };
    const Shape sheet = Ring(RoundRect(5, 7, 19, 21, 2), RoundRect(7, 9, 17, 19, 1));
    cell(0, Any({sheet, Segment(21, 4, 21, 12, 2), Segment(17, 8, 25, 8, 2)}), kLight);
    cell(1, Any({sheet, Segment(17, 4, 25, 12, 2), Segment(25, 4, 17, 12, 2)}), kRed);
    cell(2, Any({RoundRect(6, 5, 22, 10, 2), RoundRect(6, 18, 22, 23, 2), Triangle(9, 12, 19, 12, 14, 17)}), kLight);
    cell(3, Any({Segment(7, 21, 19, 9, 3), Triangle(5, 23, 6, 19, 9, 22)}), kAmber);
    cell(4, Any({Ring(RoundRect(5, 5, 23, 23, 2), RoundRect(7, 7, 21, 21, 1)), RoundRect(9, 5, 19, 12, 1)}), kLight);
    // The mask panel's cells: more, mask to selection, selection to mask.
    cell(5, Any({Circle(8, 14, 2), Circle(14, 14, 2), Circle(20, 14, 2)}), kLight);
    const Shape dashed = Any({Segment(5, 6, 11, 6, 1.5), Segment(15, 6, 21, 6, 1.5), Segment(5, 20, 11, 20, 1.5),
                              Segment(15, 20, 21, 20, 1.5), Segment(5, 6, 5, 12, 1.5), Segment(5, 15, 5, 20, 1.5),
                              Segment(21, 6, 21, 12, 1.5), Segment(21, 15, 21, 20, 1.5)});
    cell(6, Any({dashed, Triangle(10, 22, 16, 22, 13, 26)}), kAccent);
    cell(6, RoundRect(9, 10, 17, 16, 1), kLight);
    cell(7, Any({dashed, Triangle(10, 26, 16, 26, 13, 22)}), kLight);
    cell(7, RoundRect(9, 10, 17, 16, 1), kAccent);
    cell(8, Triangle(4, 18, 24, 18, 14, 8), kLight);
    cell(9, Triangle(4, 10, 24, 10, 14, 20), kLight);
    Save(c, "skin", "layertool.png");

    // eye.png: the layer row's visibility switch, 20 x 16.
    Canvas eye(20, 16);
    const Shape lid = [](double x, double y) {
        const double dx = (x - 10) / 9, dy = (y - 8) / 5;
        return dx * dx + dy * dy <= 1.0;
    };
    eye.Fill(lid, kLight);
    eye.Fill(Circle(10, 8, 3.6), Rgba{0x2B, 0x2D, 0x31, 0xFF});
    eye.Fill(Circle(10, 8, 1.6), kAccent);
    Save(eye, "skin", "eye.png");
}

// The edit view's top panel: editview.png, 38-pixel cells of 38 rows: zoom
// in, zoom out, 100 %, fit (shown at half size), save, wizard, photo
// information, a spare cell, add image, a spare cell, print.
void EditViewPanel()
{
    Canvas c(38 * 11, 38);
    auto cell = [&c](int i, const Shape& glyph, Rgba colour) { c.Fill(glyph, colour, i * 38, 0, 38, 38); };
    const Shape lens = Any({Ring(Circle(16, 16, 11), Circle(16, 16, 8)), Segment(24, 24, 33, 33, 4.5)});
    cell(0, Any({lens, Segment(11, 16, 21, 16, 3), Segment(16, 11, 16, 21, 3)}), kLight);
    cell(1, Any({lens, Segment(11, 16, 21, 16, 3)}), kLight);
    cell(2, Any({Segment(9, 10, 9, 28, 3.5), Segment(6, 13, 9, 10, 3), Circle(19, 14, 2.2), Circle(19, 24, 2.2),
                 Segment(29, 10, 29, 28, 3.5), Segment(26, 13, 29, 10, 3)}),
         kLight);
    cell(3, Any({Segment(5, 5, 14, 5, 3), Segment(5, 5, 5, 14, 3), Segment(33, 5, 24, 5, 3), Segment(33, 5, 33, 14, 3),
                 Segment(5, 33, 14, 33, 3), Segment(5, 33, 5, 24, 3), Segment(33, 33, 24, 33, 3),
                 Segment(33, 33, 33, 24, 3)}),
         kLight);
    cell(4, Ring(RoundRect(7, 7, 31, 31, 3), RoundRect(9.5, 9.5, 28.5, 28.5, 1.5)), kLight);
    cell(4, Any({RoundRect(12, 7, 26, 15, 1), RoundRect(12, 21, 26, 31, 1)}), kAccent);
    cell(5, Segment(9, 30, 25, 14, 3.5), kLight);
    cell(5, Any({Triangle(27, 5, 29, 11, 33, 12), Triangle(27, 5, 25, 11, 21, 12), Circle(27, 11, 2.5)}), kAmber);
    cell(6, Ring(Circle(19, 19, 13), Circle(19, 19, 10.5)), kLight);
    cell(6, Any({Circle(19, 12, 2.2), RoundRect(17, 16, 21, 27, 1)}), kAccent);
    cell(8, Ring(RoundRect(5, 9, 29, 31, 2), RoundRect(7.5, 11.5, 26.5, 28.5, 1)), kLight);
    cell(8, Any({Triangle(9, 27, 16, 17, 22, 27), Circle(22, 16, 2.5)}), kLight);
    cell(8, Any({Segment(30, 3, 30, 15, 3.5), Segment(24, 9, 36, 9, 3.5)}), kAccent);
    cell(10, Any({RoundRect(5, 14, 33, 27, 3), Ring(RoundRect(11, 5, 27, 14, 1), RoundRect(13, 7, 25, 14, 0))}), kLight);
    cell(10, RoundRect(11, 22, 27, 33, 1), kWhite);
    cell(10, Circle(29, 18, 1.5), kAccent);
    Save(c, "skin", "editview.png");

    // selection.png: the selection panel, 16-pixel cells: deselect, feather,
    // smart erase, more.
    Canvas s(16 * 4, 16);
    auto small = [&s](int i, const Shape& glyph, Rgba colour) { s.Fill(glyph, colour, i * 16, 0, 16, 16); };
    const Shape frame = Any({Segment(2, 2, 6, 2, 1.2), Segment(10, 2, 14, 2, 1.2), Segment(2, 14, 6, 14, 1.2),
                             Segment(10, 14, 14, 14, 1.2), Segment(2, 2, 2, 6, 1.2), Segment(2, 10, 2, 14, 1.2),
                             Segment(14, 2, 14, 6, 1.2), Segment(14, 10, 14, 14, 1.2)});
    small(0, frame, kLight);
    small(0, Any({Segment(5, 5, 11, 11, 1.8), Segment(11, 5, 5, 11, 1.8)}), kRed);
    small(1, Circle(8, 8, 6), Rgba{0xE8, 0xEA, 0xED, 0x60});
    small(1, Circle(8, 8, 4), Rgba{0xE8, 0xEA, 0xED, 0xB0});
    small(1, Circle(8, 8, 2.5), kLight);
    small(2, Any({Segment(4, 12, 11, 5, 4.5)}), kLight);
    small(2, Segment(3, 14, 13, 14, 1.2), kAccent);
    small(3, Any({Circle(3.5, 8, 1.5), Circle(8, 8, 1.5), Circle(12.5, 8, 1.5)}), kLight);
    Save(s, "skin", "selection.png");
}

// The matting pages (the mask view's toolbar takes the first four cells of
// the edit view's editview.png: zoom in, zoom out, actual size, best fit):
// masktool.png (the mask tool
// panel, 24-pixel cells: original, normal, black/white, mask, colour, polygon,
// paint, re-matte, undo, redo, desaturate, feather; the colour cell's swatch is
// opaque black, which the panel replaces by the chosen colour) and
// picker.png; the page's OK button shows the crop tool's ok.png.
void MattingSkins()
{
    Canvas tools(24 * 12, 24);
    auto cell = [&tools](int i, const Shape& glyph, Rgba c = kLight) { tools.Fill(glyph, c, i * 24, 0, 24, 24); };
    const Shape person = Any({Circle(12, 9, 4), RoundRect(6, 14, 18, 21, 3)});
    cell(0, Any({RoundRect(3, 4, 21, 20, 1)}), kMuted);
    cell(0, person, kAmber);
    cell(1, [](double x, double y) { return x > 3 && x < 21 && y > 3 && y < 21 && (int(x / 4) + int(y / 4)) % 2 == 0; },
         kMuted);
    cell(1, person);
    cell(2, [](double x, double y) { return x > 3 && x < 21 && y > 3 && y < 21 && (int(x / 4) + int(y / 4)) % 2 == 0; });
    cell(2, person, kAccent);
    cell(3, RoundRect(3, 3, 21, 21, 1), Rgba{0x20, 0x20, 0x20, 0xFF});
    cell(3, person);
    cell(4, Ring(RoundRect(2, 2, 22, 22, 1), RoundRect(3.5, 3.5, 20.5, 20.5, 0.5)));
    cell(4, RoundRect(4, 4, 20, 20, 0.5), Rgba{0, 0, 0, 0xFF});
    cell(5, Any({Segment(4, 18, 6, 5, 1.6), Segment(6, 5, 19, 8, 1.6), Segment(19, 8, 20, 19, 1.6),
                 Segment(20, 19, 4, 18, 1.6)}));
    cell(6, Any({Segment(19, 3, 10, 14, 2.6), Circle(8, 17, 3.4)}), kAmber);
    cell(7, Any({Segment(19, 3, 10, 14, 2.6), Circle(8, 17, 3.4)}), kAccent);
    cell(8, Any({Segment(6, 12, 18, 12, 2), Triangle(3, 12, 9, 7, 9, 17)}));
    cell(9, Any({Segment(6, 12, 18, 12, 2), Triangle(21, 12, 15, 7, 15, 17)}));
    cell(10, Any({Circle(12, 12, 8)}), kMuted);
    cell(11, Any({Circle(12, 12, 8)}), kLight);
    cell(11, Any({Circle(12, 12, 5)}), kMuted);
    Save(tools, "skin", "masktool.png");

    Canvas picker(32, 32);
    picker.Fill(Any({Segment(8, 24, 20, 12, 3), RoundRect(18, 5, 27, 14, 3), Segment(5, 27, 8, 24, 2)}), kLight);
    picker.Fill(Circle(6, 26, 2), kAccent);
    Save(picker, "skin", "picker.png");

}
// The shape change tool's panel: undoreset.png, 24-pixel cells: undo/redo
// the last stroke, back to the last history step.
void UndoResetIcons()
{
    Canvas c(24 * 2, 24);
    auto cell = [&c](int i, const Shape& glyph, Rgba colour) { c.Fill(glyph, colour, i * 24, 0, 24, 24); };
    cell(0, Any({Ring(Circle(12, 12, 8), Circle(12, 12, 6)), Triangle(1, 10, 9, 10, 5, 16)}), kLight);
    cell(0, RoundRect(12, 13, 24, 24, 0), Rgba{0, 0, 0, 0});
    cell(0, Triangle(23, 14, 15, 14, 19, 8), kLight);
    cell(1, Any({Ring(Circle(12, 13, 8), Circle(12, 13, 6)), Triangle(12, 1, 12, 9, 6, 5)}), kAmber);
    Save(c, "skin", "undoreset.png");
}
// rgbblend.png: the RGB blender's handle, 16 x 16; bigcheck.png: the check
// mark on the chosen view of the vivid colour chooser, 64 x 64.
void DialogPictures()
{
    Canvas handle(16, 16);
    handle.Fill(Circle(8, 8, 6.5), kLight);
    handle.Fill(Circle(8, 8, 3), Rgba{0x2B, 0x2D, 0x31, 0xFF});
    Save(handle, "skin", "rgbblend.png");
    Canvas check(64, 64);
    check.Fill(Circle(32, 32, 28), kGreen);
    check.Fill(Any({Segment(18, 33, 28, 43, 5), Segment(28, 43, 47, 22, 5)}), kWhite);
    Save(check, "skin", "bigcheck.png");
}

// The crop and transform tools: lock.png (16-pixel cells: locked, unlocked),
// ok.png (one 24-pixel cell, a check mark on a round button) and
// freetrans.png (24-pixel cells: keep ratio, free size, OK, free shape).
void FrameTools()
{
    Canvas lock(16 * 2, 16);
    auto lockCell = [&lock](int i, bool closed) {
        const int ox = i * 16;
        lock.Fill(RoundRect(3, 7, 13, 15, 1.5), kAmber, ox, 0, 16, 16);
        const Shape shackle = closed ? Ring(RoundRect(4.5, 1, 11.5, 11, 3.5), RoundRect(6.5, 3, 9.5, 11, 1.5))
                                     : Ring(RoundRect(8.5, 0, 15.5, 9, 3.5), RoundRect(10.5, 2, 13.5, 9, 1.5));
        lock.Fill(Any({shackle}), kLight, ox, 0, 16, 7);
        lock.Fill(Circle(8, 11, 1.3), Rgba{0x2B, 0x2D, 0x31, 0xFF}, ox, 0, 16, 16);
    };
    lockCell(0, true);
    lockCell(1, false);
    Save(lock, "skin", "lock.png");

    const Shape check = Any({Segment(6.5, 12.5, 10.5, 16.5, 2.6), Segment(10.5, 16.5, 17.5, 7.5, 2.6)});
    Canvas ok(24, 24);
    ok.Fill(Circle(12, 12, 11), kGreen);
    ok.Fill(check, kWhite);
    Save(ok, "skin", "ok.png");

    Canvas trans(24 * 4, 24);
    auto cell = [&trans](int i, const Shape& glyph, Rgba colour) { trans.Fill(glyph, colour, i * 24, 0, 24, 24); };
    cell(0, Ring(RoundRect(4, 7, 20, 17, 0), RoundRect(5.5, 8.5, 18.5, 15.5, 0)), kLight);
    cell(0, Any({Segment(2, 4, 7, 4, 1.5), Segment(17, 20, 22, 20, 1.5)}), kAccent);
    cell(1, Ring(RoundRect(3, 5, 21, 19, 0), RoundRect(4.5, 6.5, 19.5, 17.5, 0)), kLight);
    cell(1, Any({Segment(16, 15, 22, 21, 1.8), Triangle(22, 22, 22, 16, 16, 22)}), kAccent);
    cell(2, Circle(12, 12, 11), kGreen);
    cell(2, check, kWhite);
    cell(3, Any({Segment(5, 6, 19, 4, 1.5), Segment(19, 4, 21, 20, 1.5), Segment(21, 20, 3, 17, 1.5),
                 Segment(3, 17, 5, 6, 1.5)}), kLight);
    cell(3, Any({Circle(5, 6, 2), Circle(19, 4, 2), Circle(21, 20, 2), Circle(3, 17, 2)}), kAccent);
    Save(trans, "skin", "freetrans.png");
}

// freecropdemo.jpg: the free crop tool's demonstration. On the left a
// page seen in perspective with the frame's four corners put on its corners,
// an arrow, and on the right the same page cropped upright.
void FreeCropDemo()
{
    constexpr Rgba kBack{0x3A, 0x44, 0x4F, 0xFF};
    constexpr Rgba kPaper{0xF2, 0xEE, 0xE4, 0xFF};
    constexpr Rgba kInk{0x55, 0x5B, 0x66, 0xFF};
    Canvas c(400, 220);
    c.Fill(RoundRect(0, 0, 400, 220, 0), kBack);
    // The page in perspective: top-left, top-right, bottom-right, bottom-left.
    const double q[4][2] = {{40, 40}, {150, 28}, {175, 190}, {22, 175}};
    auto quad = [&q](double x, double y) {
        bool inside = true;
        for (int i = 0; i < 4; ++i) {
            const double* a = q[i];
            const double* b = q[(i + 1) % 4];
            if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) < 0) inside = false;
        }
        return inside;
    };
    c.Fill(quad, kPaper);
    for (int line = 1; line <= 6; ++line) {
        const double t = line / 7.0;
        const double x0 = q[0][0] + (q[3][0] - q[0][0]) * t + 12, y0 = q[0][1] + (q[3][1] - q[0][1]) * t;
        const double x1 = q[1][0] + (q[2][0] - q[1][0]) * t - 12, y1 = q[1][1] + (q[2][1] - q[1][1]) * t;
        c.Fill(Segment(x0, y0, x1, y1, 2.5), kInk);
    }
    for (int i = 0; i < 4; ++i) {
        const double* a = q[i];
        const double* b = q[(i + 1) % 4];
        c.Fill(Segment(a[0], a[1], b[0], b[1], 1.5), kLight);
    }
    for (const auto& p : q) {
        c.Fill(Ring(Circle(p[0], p[1], 5.5), Circle(p[0], p[1], 3.5)), kAccent);
    }
    c.Fill(Any({Segment(200, 110, 232, 110, 4), Triangle(244, 110, 230, 100, 230, 120)}), kLight);
    // The result, upright.
    c.Fill(RoundRect(265, 30, 375, 190, 0), kPaper);
    for (int line = 1; line <= 6; ++line) {
        const double y = 30 + 160.0 * line / 7;
        c.Fill(Segment(277, y, 363, y, 2.5), kInk);
    }
    ImageBGRA8 image{};
    if (!CreateImageBGRA8(image, c.Width(), c.Height())) {
        ++g_failures;
        return;
    }
    const std::vector<uint8_t>& px = c.Pixels();
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        image.Pixels()[i] = Pixel8{px[i * 4 + 2], px[i * 4 + 1], px[i * 4], 255};
    }
    const std::string path = g_root + "/skin/freecropdemo.jpg";
    if (!SaveImageFile(image, path, 0)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        ++g_failures;
    }
    FreeImageBuffer(image);
}
// The text tool's panel: texttool.png, 24-pixel cells: underline, italic,
// bold, alignment left / centre / right, line spacing, smooth edges on and
// off, and the commit button (a check mark in the cell's top-left 16 x 16).
void TextToolIcons()
{
    Canvas c(24 * 10, 24);
    auto letter = [&c](int i, const char16_t* text, bool bold, bool slant) {
        platform::FontSpec font;
        font.face = u"DejaVu Sans";
        font.height = 18;
        font.weight = bold ? 700 : 400;
        font.italic = slant;
        platform::TextMask m;
        platform::CFontKit::Instance().Render(text, font, m);
        c.Mask(m, kLight, i * 24 + (24 - m.width) / 2, 2);
    };
    auto cell = [&c](int i, const Shape& glyph, Rgba colour) { c.Fill(glyph, colour, i * 24, 0, 24, 24); };
    letter(0, u"U", false, false);
    cell(0, Segment(6, 21, 18, 21, 1.6), kAccent);
    letter(1, u"I", false, true);
    letter(2, u"B", true, false);
    const double lines[3][2][2] = {{{4, 20}, {4, 14}}, {{4, 20}, {7, 17}}, {{4, 20}, {10, 20}}};
    for (int a = 0; a < 3; ++a) {
        for (int row = 0; row < 4; ++row) {
            const double y = 5 + row * 4.5;
            const auto& span = lines[a][row % 2];
            cell(3 + a, Segment(span[0], y, span[1], y, 1.8), kLight);
        }
    }
    for (int row = 0; row < 3; ++row) cell(6, Segment(10, 5 + row * 7, 21, 5 + row * 7, 1.8), kLight);
    cell(6, Any({Segment(5, 6, 5, 18, 1.4), Triangle(2, 7, 8, 7, 5, 3), Triangle(2, 17, 8, 17, 5, 21)}), kAccent);
    cell(7, Circle(12, 12, 8), kLight);
    cell(7, Circle(12, 12, 5.5), Rgba{0x2B, 0x2D, 0x31, 0xFF});
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const double dx = (x / 3) * 3 + 1.5 - 12, dy = (y / 3) * 3 + 1.5 - 12;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d <= 8.5 && d >= 5) cell(8, RoundRect(x, y, x + 1, y + 1, 0), kLight);
        }
    }
    cell(9, Circle(8, 8, 7.5), kGreen);
    cell(9, Any({Segment(4.5, 8.5, 7, 11, 1.8), Segment(7, 11, 11.5, 5, 1.8)}), kWhite);
    Save(c, "skin", "texttool.png");
}

}  // namespace

// exiftag.png: the EXIF dialog's group icons, 16-pixel cells: file, general,
// camera, GPS. arrow.png: the tag dialog's arrows, 16-pixel cells: left,
// down (add the typed tag), right (copy a known tag over).
void AlbumDialogIcons()
{
    Canvas tags(16 * 4, 16);
    auto cell = [&tags](int i, const Shape& glyph, Rgba colour) { tags.Fill(glyph, colour, i * 16, 0, 16, 16); };
    cell(0, RoundRect(3, 1.5, 13, 14.5, 1.5), kLight);
    cell(0, RoundRect(4.5, 3, 11.5, 13, 0.5), kAccent);
    cell(0, Segment(6, 6, 10, 6, 1), kLight);
    cell(0, Segment(6, 9, 10, 9, 1), kLight);
    cell(1, Circle(8, 8, 6.5), kLight);
    cell(1, Circle(8, 8, 5), kAccent);
    cell(1, Segment(8, 7, 8, 11.5, 1.6), kLight);
    cell(1, Circle(8, 4.8, 1), kLight);
    cell(2, RoundRect(1.5, 4.5, 14.5, 13.5, 2), kLight);
    cell(2, RoundRect(5, 2.5, 11, 5, 1), kLight);
    cell(2, Circle(8, 9, 3.2), kAccent);
    cell(3, Circle(8, 6.5, 5), kRed);
    cell(3, Triangle(4, 9, 12, 9, 8, 15), kRed);
    cell(3, Circle(8, 6.5, 2), kLight);
    Save(tags, "skin", "exiftag.png");

    Canvas arrows(16 * 3, 16);
    auto arrow = [&arrows](int i, const Shape& glyph) { arrows.Fill(glyph, kLight, i * 16, 0, 16, 16); };
    arrow(0, Triangle(3, 8, 9, 3, 9, 13));
    arrow(0, Segment(8, 8, 13, 8, 2.5));
    arrow(1, Triangle(3, 8, 13, 8, 8, 14));
    arrow(1, Segment(8, 2, 8, 9, 2.5));
    arrow(2, Triangle(13, 8, 7, 3, 7, 13));
    arrow(2, Segment(3, 8, 8, 8, 2.5));
    Save(arrows, "skin", "arrow.png");
}

// aftermat.png: the cards of the after-matting choice, 80-pixel cells: a new
// background, a blurred background, the background deleted, subject and
// background apart, the subject twice.
void AfterMattingIcons()
{
    Canvas c(80 * 5, 80);
    auto cell = [&c](int i, const Shape& glyph, Rgba colour) { c.Fill(glyph, colour, i * 80, 0, 80, 80); };
    const Shape frame = RoundRect(8, 12, 72, 68, 4);
    auto person = [](double dx, double dy) {
        return Any({Circle(40 + dx, 30 + dy, 9), RoundRect(26 + dx, 42 + dy, 54 + dx, 64 + dy, 8)});
    };
    const Shape checker = [](double x, double y) {
        return x > 8 && x < 72 && y > 12 && y < 68 && (int(x / 8) + int(y / 8)) % 2 == 0;
    };
    // Change background: hills and a sun behind the subject.
    cell(0, frame, kAccent);
    cell(0, Any({Circle(60, 24, 6)}), kAmber);
    cell(0, Any({Triangle(8, 68, 30, 36, 52, 68), Triangle(34, 68, 56, 44, 72, 68)}), kGreen);
    cell(0, person(-8, 2), kLight);
    // Blur background: soft rings behind the subject.
    cell(1, frame, kMuted);
    for (double r : {26.0, 20.0, 14.0}) cell(1, Ring(Circle(40, 40, r), Circle(40, 40, r - 3)), kPanelEdge);
    cell(1, person(0, 2), kLight);
    // Delete background: the subject over the transparency checker.
    cell(2, frame, kPanelEdge);
    cell(2, checker, kMuted);
    cell(2, person(0, 2), kLight);
    // Separate: the background frame and the subject pulled apart.
    cell(3, RoundRect(6, 18, 50, 66, 4), kMuted);
    cell(3, Any({Circle(56, 28, 8), RoundRect(43, 40, 69, 62, 7)}), kLight);
    cell(3, Segment(40, 14, 40, 70, 1.5), kAccent);
    // Duplicate: the subject twice, one in front of the other.
    cell(4, frame, kPanelEdge);
    cell(4, person(-8, -2), kMuted);
    cell(4, person(6, 4), kLight);
    Save(c, "skin", "aftermat.png");
}
// curvetool.png: the curve dialogs' tool bar, 24-pixel cells: 8-bit mode,
// 16-bit mode, straight segments, smooth curve, eyedropper, auto curve,
// adaptive curve.
void CurveToolIcons()
{
    Canvas c(24 * 7, 24);
    auto cell = [&c](int i, const Shape& glyph, Rgba colour) { c.Fill(glyph, colour, i * 24, 0, 24, 24); };
    auto label = [&c](int i, const char16_t* text) {
        const platform::TextMask m = Text(text, 13, true);
        c.Mask(m, kLight, i * 24 + (24 - m.width) / 2, (24 - m.height) / 2);
    };
    label(0, u"8");
    label(1, u"16");
    cell(2, Any({Segment(3, 20, 10, 9, 1.6), Segment(10, 9, 21, 4, 1.6)}), kLight);
    cell(2, Any({Circle(10, 9, 2)}), kAccent);
    Shape smooth = [](double x, double y) {
        if (x < 3 || x > 21) return false;
        const double t = (x - 3) / 18.0;
        const double curve = 20 - 16 * (3 * t * t - 2 * t * t * t);
        return std::abs(y - curve) < 1.0;
    };
    cell(3, smooth, kLight);
    cell(4, Any({Segment(5, 19, 14, 10, 2.2), Segment(13, 7, 17, 11, 4.5)}), kLight);
    cell(4, Circle(5, 19, 1.6), kAccent);
    cell(5, Any({Segment(3, 20, 21, 4, 1.6)}), kLight);
    cell(5, Triangle(14, 19, 21, 19, 21, 12), kAccent);
    Shape steps = [](double x, double y) {
        if (x < 3 || x > 21) return false;
        const double t = (x - 3) / 18.0;
        const double curve = 20 - 16 * (t < 0.5 ? 0.3 * t / 0.5 : 0.3 + 0.7 * (t - 0.5) / 0.5);
        return std::abs(y - curve) < 1.0;
    };
    cell(6, steps, kLight);
    cell(6, Any({RoundRect(4, 20, 7, 22, 0), RoundRect(9, 17, 12, 22, 0), RoundRect(14, 19, 17, 22, 0)}), kAccent);
    Save(c, "skin", "curvetool.png");
}
// rotateandbarrel.png: the slider icons of the rotation and barrel dialogs,
// 24-pixel cells: turn left, turn right (beside the rotation slider), barrel,
// pincushion (beside the barrel slider). corner.png: the content-aware
// resize handle, a corner bracket in the bottom-right of a 24 x 24 area.
// canvasarrow.png: the canvas anchor grid's arrows, 16-pixel cells: left,
// up, right, down.
void GeometryDialogIcons()
{
    Canvas icons(24 * 4, 24);
    auto cell = [&icons](int i, const Shape& glyph, Rgba colour) { icons.Fill(glyph, colour, i * 24, 0, 24, 24); };
    auto arc = [](bool clockwise) {
        return Shape([clockwise](double x, double y) {
            const double dx = x - 12, dy = y - 12, r = std::sqrt(dx * dx + dy * dy);
            if (r < 6.5 || r > 8.5) return false;
            return clockwise ? !(dx < 0 && dy < 0) : !(dx > 0 && dy < 0);
        });
    };
    cell(0, arc(false), kLight);
    cell(0, Triangle(4, 8, 14, 8, 9, 2), kLight);
    cell(1, arc(true), kLight);
    cell(1, Triangle(20, 8, 10, 8, 15, 2), kLight);
    auto grid = [](double bulge) {
        return Shape([bulge](double x, double y) {
            const double u = (x - 12) / 9, v = (y - 12) / 9;
            if (std::fabs(u) > 1.05 || std::fabs(v) > 1.05) return false;
            const double k = 1 + bulge * (u * u + v * v);
            const double gu = u / k, gv = v / k;
            auto line = [](double t) { return std::fabs(t * 2 - std::round(t * 2)) < 0.09; };
            return line(gu) || line(gv);
        });
    };
    cell(2, grid(-0.25), kLight);
    cell(3, grid(0.3), kLight);
    Save(icons, "skin", "rotateandbarrel.png");

    Canvas corner(24, 24);
    corner.Fill(Any({Segment(22, 6, 22, 22, 3), Segment(6, 22, 22, 22, 3)}), kWhite);
    corner.Fill(Any({Segment(22, 7, 22, 21, 1.4), Segment(7, 22, 21, 22, 1.4)}), kAccent);
    Save(corner, "skin", "corner.png");

    Canvas arrows(16 * 4, 16);
    auto arrow = [&arrows](int i, const Shape& glyph) { arrows.Fill(glyph, kLight, i * 16, 0, 16, 16); };
    arrow(0, Triangle(2, 8, 8, 3, 8, 13));
    arrow(0, Segment(7, 8, 14, 8, 2.5));
    arrow(1, Triangle(8, 2, 3, 8, 13, 8));
    arrow(1, Segment(8, 7, 8, 14, 2.5));
    arrow(2, Triangle(14, 8, 8, 3, 8, 13));
    arrow(2, Segment(2, 8, 9, 8, 2.5));
    arrow(3, Triangle(8, 14, 3, 8, 13, 8));
    arrow(3, Segment(8, 2, 8, 9, 2.5));
    Save(arrows, "skin", "canvasarrow.png");
}

// visual.png: the variation grid's two mode pictures, 120-pixel cells:
// exposure (a cross of light and dark tiles), colour (three overlapping
// discs). The colour picker's eyedropper is frame 4 of curvetool.png.
void AdjustmentDialogIcons()
{
    Canvas visual(120 * 2, 120);
    auto tile = [&visual](double cx, double cy, Rgba colour) {
        visual.Fill(RoundRect(cx - 17, cy - 17, cx + 17, cy + 17, 4), colour, 0, 0, 120, 120);
    };
    tile(60, 60, kMuted);
    tile(60, 21, kLight);
    tile(60, 99, Rgba{0x4A, 0x4E, 0x55, 0xFF});
    tile(21, 60, Rgba{0x70, 0x74, 0x7B, 0xFF});
    tile(99, 60, kWhite);
    visual.Fill(Circle(60, 44, 26), Rgba{0xE0, 0x4F, 0x4F, 0xC0}, 120, 0, 120, 120);
    visual.Fill(Circle(44, 72, 26), Rgba{0x4C, 0xB8, 0x72, 0xC0}, 120, 0, 120, 120);
    visual.Fill(Circle(76, 72, 26), Rgba{0x3B, 0x8E, 0xEA, 0xC0}, 120, 0, 120, 120);
    Save(visual, "skin", "visual.png");
}
// descreen.png: the descreen dialog's pattern sizes, 60-pixel cells (small,
// medium, big dots of a print screen). The fringe colour picker's
// eyedropper is cell 4 of curvetool.png.
// blurtest.png: the deblur dialog's test pattern (128 x 96): a dot, lines,
// a ring and a letter-like block, sharp, on grey.
void RepairDialogPictures()
{
    Canvas screen(60 * 3, 48);
    const double pitch[3] = {6, 9, 14};
    for (int i = 0; i < 3; ++i) {
        screen.Fill(RoundRect(2, 2, 58, 46, 4), kLight, i * 60, 0, 60, 48);
        const double p = pitch[i];
        for (double y = 2 + p / 2; y < 46; y += p) {
            for (double x = 2 + p / 2; x < 58; x += p) {
                screen.Fill(Circle(x, y, p * 0.32), Rgba{0x30, 0x34, 0x3A, 0xFF}, i * 60, 0, 60, 48);
            }
        }
    }
    Save(screen, "skin", "descreen.png");

    Canvas test(128, 96);
    test.Fill(RoundRect(0, 0, 128, 96, 0), Rgba{0x80, 0x80, 0x80, 0xFF});
    test.Fill(Circle(20, 20, 2.5), kWhite);
    test.Fill(Ring(Circle(20, 66, 14), Circle(20, 66, 11)), Rgba{0x10, 0x10, 0x10, 0xFF});
    for (int k = 0; k < 5; ++k) {
        test.Fill(Segment(44 + k * 7, 8, 44 + k * 7, 40, 1 + k * 0.6), k % 2 ? kWhite : Rgba{0x10, 0x10, 0x10, 0xFF});
    }
    test.Fill(Segment(44, 52, 122, 52, 1.2), kWhite);
    test.Fill(Segment(44, 60, 122, 88, 1.2), Rgba{0x10, 0x10, 0x10, 0xFF});
    test.Fill(RoundRect(84, 6, 122, 44, 0), Rgba{0x10, 0x10, 0x10, 0xFF});
    test.Fill(RoundRect(92, 14, 114, 36, 0), kWhite);
    test.Fill(RoundRect(100, 22, 106, 28, 0), kRed);
    Save(test, "skin", "blurtest.png");
}

// save.png: the save dialog's tiles, 48-pixel cells: project file, JPEG, PNG,
// save back, other formats. include.png: the picture beside the tiles.
void SaveDialogSkins()
{
    Canvas save(48 * 5, 48);
    auto cell = [&save](int i, const Shape& glyph, Rgba colour) { save.Fill(glyph, colour, i * 48, 0, 48, 48); };
    // Project: stacked layers.
    cell(0, RoundRect(8, 20, 36, 40, 2), kMuted);
    cell(0, RoundRect(12, 14, 40, 34, 2), kLight);
    cell(0, RoundRect(16, 8, 44, 28, 2), kAccent);
    // JPEG: a photo with a mountain.
    cell(1, RoundRect(4, 10, 44, 38, 3), kLight);
    cell(1, Triangle(8, 34, 20, 18, 32, 34), kGreen);
    cell(1, Triangle(22, 34, 32, 24, 40, 34), kAccent);
    cell(1, Circle(34, 17, 3), kAmber);
    // PNG: a layer on a checker.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            if ((x + y) % 2 == 0) cell(2, RoundRect(8 + x * 8, 8 + y * 8, 16 + x * 8, 16 + y * 8, 0), kMuted);
        }
    }
    cell(2, Circle(24, 24, 10), kAccent);
    // Save back: a disk.
    cell(3, RoundRect(8, 8, 40, 40, 3), kLight);
    cell(3, RoundRect(14, 8, 34, 20, 1), kAccent);
    cell(3, RoundRect(13, 26, 35, 38, 1), kMuted);
    // Other formats: three dots on a page.
    cell(4, RoundRect(10, 6, 38, 42, 3), kLight);
    cell(4, Any({Circle(17, 24, 3), Circle(24, 24, 3), Circle(31, 24, 3)}), kAccent);
    Save(save, "skin", "save.png");

    Canvas include(24, 96);
    include.Fill(Any({Segment(12, 4, 12, 92, 2), Triangle(4, 40, 20, 40, 12, 56)}), kMuted);
    Save(include, "skin", "include.png");
}

// 3dmerge.png: the 3D photo maker's strip, 24-pixel cells: swap (two arrows),
// side by side (two frames), red/blue (two overlapping lenses).
void Merge3DIcons()
{
    Canvas c(24 * 3, 24);
    auto cell = [&c](int i, const Shape& glyph, Rgba colour) { c.Fill(glyph, colour, i * 24, 0, 24, 24); };
    cell(0, Segment(5, 8, 18, 8, 2), kLight);
    cell(0, Triangle(19, 8, 14, 4, 14, 12), kLight);
    cell(0, Segment(6, 16, 19, 16, 2), kLight);
    cell(0, Triangle(5, 16, 10, 12, 10, 20), kLight);
    cell(1, RoundRect(2, 6, 11, 18, 1.5), kLight);
    cell(1, RoundRect(13, 6, 22, 18, 1.5), kLight);
    cell(2, Circle(8.5, 12, 6), kRed);
    cell(2, Circle(15.5, 12, 6), kAccent);
    Save(c, "skin", "3dmerge.png");
}
// The in/out page's marking panel: inouttool.png, 24-pixel cells: polygon,
// scribble (dots), the same two for removing, the create button's run mark
// and the show-marks eye.
void InOutToolIcons()
{
    Canvas tools(24 * 6, 24);
    auto cell = [&tools](int i, const Shape& glyph, Rgba c = kLight) { tools.Fill(glyph, c, i * 24, 0, 24, 24); };
    const Shape polygon = Any({Segment(4, 18, 6, 5, 1.6), Segment(6, 5, 19, 8, 1.6), Segment(19, 8, 20, 19, 1.6),
                               Segment(20, 19, 4, 18, 1.6)});
    const Shape dots = Any({Circle(7, 16, 2.2), Circle(12, 11, 2.2), Circle(17, 7, 2.2), Circle(16, 16, 1.6)});
    cell(0, polygon);
    cell(0, Circle(12, 12, 3), kAmber);
    cell(1, dots, kAmber);
    cell(2, polygon, kMuted);
    cell(3, dots, kMuted);
    cell(4, Any({Triangle(8, 5, 8, 19, 19, 12)}), kGreen);
    cell(5, Ring(Circle(12, 12, 8), Circle(12, 12, 5.5)));
    cell(5, Circle(12, 12, 3), kAccent);
    Save(tools, "skin", "inouttool.png");
}

// The wizard's pictures: one small flat illustration per tile (JPEG on a
// dark ground, the instant filters' as PNG) and wizard.png, the correction
// buttons' icons in 50-pixel cells: spot metering, variations, dynamic
// range, auto colour, rotation, barrel, perspective, purple fringe, noise,
// descreen, fine detail, local contrast, defog, red eye, shape, spot, skin.
void WizardPictures()
{
    constexpr Rgba kGround{0x33, 0x38, 0x40, 0xFF};
    constexpr Rgba kSky{0x5A, 0x8C, 0xC8, 0xFF};
    constexpr Rgba kHill{0x4C, 0x8C, 0x5A, 0xFF};
    constexpr Rgba kSkin{0xE8, 0xB8, 0x96, 0xFF};
    constexpr Rgba kPurple{0xA0, 0x50, 0xD0, 0xFF};
    auto saveJpeg = [](const Canvas& c, const char* name) {
        ImageBGRA8 image{};
        if (!CreateImageBGRA8(image, c.Width(), c.Height())) {
            ++g_failures;
            return;
        }
        const std::vector<uint8_t>& px = c.Pixels();
        for (int64_t i = 0; i < image.pixelCount; ++i) {
            image.Pixels()[i] = Pixel8{px[i * 4 + 2], px[i * 4 + 1], px[i * 4], 255};
        }
        const std::string path = g_root + "/skin/" + name;
        if (!SaveImageFile(image, path, 0)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++g_failures;
        }
        FreeImageBuffer(image);
    };
    auto landscape = [&](Canvas& c, double dim) {
        const double w = c.Width(), h = c.Height();
        const Rgba sky{static_cast<uint8_t>(kSky.r * dim), static_cast<uint8_t>(kSky.g * dim),
                       static_cast<uint8_t>(kSky.b * dim), 0xFF};
        const Rgba hill{static_cast<uint8_t>(kHill.r * dim), static_cast<uint8_t>(kHill.g * dim),
                        static_cast<uint8_t>(kHill.b * dim), 0xFF};
        c.Fill(RoundRect(0, 0, w, h, 0), sky);
        c.Fill(Circle(w * 0.3, h * 1.25, h * 0.7), hill);
        c.Fill(Circle(w * 0.8, h * 1.3, h * 0.65), hill);
    };
    {
        // Exposure: the same view dark on the left, bright on the right.
        Canvas c(160, 96);
        landscape(c, 1.0);
        c.Fill(RoundRect(0, 0, 80, 96, 0), Rgba{0, 0, 0, 0x99});
        c.Fill(Circle(120, 28, 14), kAmber);
        saveJpeg(c, "EXPOSURE.jpg");
    }
    {
        // Colour: three overlapping discs.
        Canvas c(160, 96);
        c.Fill(RoundRect(0, 0, 160, 96, 0), kGround);
        c.Fill(Circle(64, 38, 26), Rgba{0xE0, 0x4F, 0x4F, 0xC0});
        c.Fill(Circle(96, 38, 26), Rgba{0x4C, 0xB8, 0x72, 0xC0});
        c.Fill(Circle(80, 62, 26), Rgba{0x3B, 0x8E, 0xEA, 0xC0});
        saveJpeg(c, "COLOR.jpg");
    }
    {
        // Sharpness: a crisp triangle beside a soft one.
        Canvas c(110, 110);
        c.Fill(RoundRect(0, 0, 110, 110, 0), kGround);
        for (int i = 6; i >= 0; --i) {
            c.Fill(Triangle(8 - i, 90 + i, 32, 20 - i * 2, 56 + i, 90 + i), Rgba{0xEB, 0xEB, 0xEB, 0x30});
        }
        c.Fill(Triangle(56, 90, 80, 20, 104, 90), kLight);
        saveJpeg(c, "CONTRASTY.jpg");
    }
    {
        // Noise: a grey field with speckles.
        Canvas c(110, 110);
        c.Fill(RoundRect(0, 0, 110, 110, 0), Rgba{0x6A, 0x70, 0x78, 0xFF});
        uint32_t seed = 12345;
        for (int i = 0; i < 420; ++i) {
            seed = seed * 1103515245u + 12345u;
            const double x = (seed >> 8) % 110, y = (seed >> 20) % 110;
            const bool light = (seed >> 3) & 1;
            c.Fill(Circle(x + 0.5, y + 0.5, 1.1), light ? kLight : Rgba{0x20, 0x22, 0x26, 0xFF});
        }
        saveJpeg(c, "noise.jpg");
    }
    {
        // Lens faults: a bulging grid.
        Canvas c(200, 110);
        c.Fill(RoundRect(0, 0, 200, 110, 0), kGround);
        for (int k = 0; k <= 6; ++k) {
            const double t = k / 6.0;
            const double bow = 10 * (1 - (2 * t - 1) * (2 * t - 1));
            for (int s = 0; s < 20; ++s) {
                const double a = s / 20.0, b = (s + 1) / 20.0;
                const double ya = 10 + 90 * t + (t < 0.5 ? -1 : 1) * 0 + (2 * t - 1) * 8 * (1 - (2 * a - 1) * (2 * a - 1));
                const double yb = 10 + 90 * t + (2 * t - 1) * 8 * (1 - (2 * b - 1) * (2 * b - 1));
                c.Fill(Segment(40 + 120 * a, ya, 40 + 120 * b, yb, 1.4), kLight);
                const double xa = 40 + 120 * t + (2 * t - 1) * bow * (1 - (2 * a - 1) * (2 * a - 1));
                const double xb = 40 + 120 * t + (2 * t - 1) * bow * (1 - (2 * b - 1) * (2 * b - 1));
                c.Fill(Segment(xa, 10 + 90 * a, xb, 10 + 90 * b, 1.4), kLight);
            }
        }
        c.Fill(Segment(170, 20, 190, 90, 3), kPurple);
        saveJpeg(c, "LENSERROR.jpg");
    }
    {
        // Portrait: a head and shoulders.
        Canvas c(200, 110);
        c.Fill(RoundRect(0, 0, 200, 110, 0), Rgba{0x4A, 0x55, 0x66, 0xFF});
        c.Fill(Circle(100, 120, 45), kAccent);
        c.Fill(Circle(100, 48, 28), kSkin);
        c.Fill(Circle(90, 44, 3), kRed);
        c.Fill(Circle(110, 44, 3), kRed);
        saveJpeg(c, "PORTRAIT.jpg");
    }
    {
        // Vivid colour: saturated bars.
        Canvas c(80, 60);
        const Rgba bars[5] = {kRed, kAmber, Rgba{0xF0, 0xE0, 0x30, 0xFF}, kGreen, kAccent};
        for (int i = 0; i < 5; ++i) c.Fill(RoundRect(i * 16, 0, i * 16 + 16, 60, 0), bars[i]);
        saveJpeg(c, "VIVIDCOLOR.jpg");
    }
    {
        // Object removal: a view with a marked object.
        Canvas c(80, 60);
        landscape(c, 1.0);
        c.Fill(RoundRect(44, 18, 60, 44, 2), kRed);
        c.Fill(Ring(RoundRect(40, 14, 64, 48, 3), RoundRect(41.5, 15.5, 62.5, 46.5, 2)), kWhite);
        saveJpeg(c, "inpaint.jpg");
    }
    {
        // Instant filters: three toned frames.
        Canvas c(80, 60);
        const Rgba tones[3] = {Rgba{0xB0, 0x8A, 0x5A, 0xFF}, Rgba{0x6A, 0x90, 0xB0, 0xFF}, Rgba{0x9A, 0x9A, 0x9A, 0xFF}};
        for (int i = 0; i < 3; ++i) {
            c.Fill(RoundRect(4 + i * 12, 4 + i * 8, 44 + i * 12, 36 + i * 8, 2), kWhite);
            c.Fill(RoundRect(7 + i * 12, 7 + i * 8, 41 + i * 12, 30 + i * 8, 1), tones[i]);
        }
        Save(c, "skin", "instantfilter.png");
    }
    Canvas icons(50 * 17, 50);
    auto cell = [&icons](int i, const Shape& glyph, Rgba colour = kLight) {
        icons.Fill(glyph, colour, i * 50, 0, 50, 50);
    };
    for (int i = 0; i < 17; ++i) cell(i, RoundRect(2, 2, 48, 48, 8), kPanel);
    cell(0, Ring(Circle(25, 25, 15), Circle(25, 25, 12)));
    cell(0, Any({Segment(25, 4, 25, 16, 2), Segment(25, 34, 25, 46, 2), Segment(4, 25, 16, 25, 2),
                 Segment(34, 25, 46, 25, 2)}));
    cell(0, Circle(25, 25, 3), kAccent);
    for (int k = 0; k < 3; ++k) cell(1, RoundRect(8 + k * 12, 14, 18 + k * 12, 36, 1.5),
                                     Rgba{static_cast<uint8_t>(0x50 + k * 0x50), static_cast<uint8_t>(0x50 + k * 0x50),
                                          static_cast<uint8_t>(0x50 + k * 0x50), 0xFF});
    for (int k = 0; k < 8; ++k) {
        const double hgt = 6 + 22 * std::sin((k + 0.5) / 8.0 * 3.14159);
        cell(2, RoundRect(7 + k * 4.5, 38 - hgt, 10 + k * 4.5, 38, 0), kAccent);
    }
    cell(2, Segment(6, 42, 44, 42, 1.5));
    cell(3, Circle(19, 22, 10), Rgba{0xE0, 0x4F, 0x4F, 0xC0});
    cell(3, Circle(31, 22, 10), Rgba{0x4C, 0xB8, 0x72, 0xC0});
    cell(3, Circle(25, 32, 10), Rgba{0x3B, 0x8E, 0xEA, 0xC0});
    cell(4, Ring(Circle(25, 25, 14), Circle(25, 25, 11)));
    cell(4, Triangle(36, 14, 44, 24, 32, 24), kAccent);
    cell(5, Ring(RoundRect(10, 10, 40, 40, 12), RoundRect(13, 13, 37, 37, 9)));
    cell(6, Any({Segment(16, 12, 34, 12, 2), Segment(34, 12, 42, 38, 2), Segment(42, 38, 8, 38, 2),
                 Segment(8, 38, 16, 12, 2)}));
    cell(7, Segment(14, 40, 30, 10, 4), kLight);
    cell(7, Segment(18, 40, 34, 10, 2.5), kPurple);
    for (int k = 0; k < 25; ++k) cell(8, Circle(10 + (k * 7) % 30, 10 + (k * 13) % 30, 1.5));
    for (int yk = 0; yk < 5; ++yk)
        for (int xk = 0; xk < 5; ++xk) cell(9, Circle(11 + xk * 7, 11 + yk * 7, 1 + (xk + yk) % 3 * 0.6));
    cell(10, Triangle(10, 40, 25, 10, 40, 40));
    cell(11, Circle(25, 25, 14));
    cell(11, [](double x, double y) { return x >= 25 && (x - 25) * (x - 25) + (y - 25) * (y - 25) <= 14 * 14; },
         Rgba{0x20, 0x22, 0x26, 0xFF});
    for (int k = 0; k < 4; ++k) cell(12, Segment(8, 14 + k * 8, 42, 14 + k * 8, 2.5), Rgba{0xEB, 0xEB, 0xEB, 0x90});
    cell(13, Any({Circle(25, 25, 14)}), kLight);
    cell(13, Circle(25, 25, 7), kRed);
    cell(14, Ring(Circle(25, 25, 14), Circle(25, 25, 11)));
    cell(14, Triangle(25, 8, 38, 30, 12, 30), kAccent);
    cell(15, Circle(25, 25, 6), kAmber);
    cell(15, Ring(Circle(25, 25, 14), Circle(25, 25, 12)));
    cell(16, Circle(25, 25, 15), kSkin);
    cell(16, Any({Circle(19, 21, 2), Circle(31, 21, 2), Segment(19, 32, 31, 32, 1.6)}), Rgba{0x55, 0x40, 0x35, 0xFF});
    Save(icons, "skin", "wizard.png");
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen <resources folder>\n");
        return 2;
    }
    g_root = argv[1];
    Frames();
    Digits();
    ControlIcons();
    WindowButtons();
    SkinStrips();
    ShellImages();
    AlbumSkins();
    FilterViewIcons();
    EditorMenuIcons();
    AdjustStrip();
    ToolPalette();
    HistoryPanel();
    LayerPanel();
    EditViewPanel();
    MattingSkins();
    AlbumDialogIcons();
    UndoResetIcons();
    DialogPictures();
    FrameTools();
    FreeCropDemo();
    AfterMattingIcons();
    TextToolIcons();
    CurveToolIcons();
    GeometryDialogIcons();
    AdjustmentDialogIcons();
    RepairDialogPictures();
    SaveDialogSkins();
    Merge3DIcons();
    InOutToolIcons();
    WizardPictures();
    return g_failures == 0 ? 0 : 1;
}
