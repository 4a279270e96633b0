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

// The main window's images: the tab frame, the help button's icon, the about
// box and the menu icons (16-pixel cells, indexes as the menus use them).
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

    const int cells = 29;
    Canvas menu(16 * cells, 16);
    for (int i = 0; i < cells; ++i) {
        const double ox = i * 16;
        Shape glyph;
        switch (i % 6) {
        case 0: glyph = Ring(RoundRect(ox + 2, 3, ox + 14, 13, 2), RoundRect(ox + 3.5, 4.5, ox + 12.5, 11.5, 1)); break;
        case 1: glyph = Any({Segment(ox + 4, 2, ox + 4, 12, 1.6), Segment(ox + 2, 12, ox + 14, 12, 1.6)}); break;
        case 2: glyph = Ring(Circle(ox + 8, 8, 6), Circle(ox + 8, 8, 4.4)); break;
        case 3: glyph = Triangle(ox + 8, 2, ox + 14, 14, ox + 2, 14); break;
        case 4: glyph = Any({Segment(ox + 3, 13, ox + 13, 3, 1.8), Circle(ox + 12, 4, 2)}); break;
        default: glyph = Any({Circle(ox + 5, 8, 2.5), Circle(ox + 11, 8, 2.5)}); break;
        }
        menu.Fill(glyph, i % 2 == 0 ? kLight : kAccent);
    }
    Save(menu, "skin", "menuicon.png");
}

}  // namespace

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
    return g_failures == 0 ? 0 : 1;
}
