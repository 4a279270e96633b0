// Reads back PDF files through poppler-utils (pdfinfo, pdftoppm), so printed
// output is checked by a renderer that is not ours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs a program (looked up in PATH) with an argument vector; its standard
// output in out. The exit code, or -1 when it could not run.
int RunTool(const std::vector<std::string>& args, std::string* out = nullptr);
bool HaveTool(const std::string& name);

// A page rendered as 8-bit RGB.
struct RenderedPage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int32_t x, int32_t y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

// pdfinfo's "Pages:" value; -1 when pdfinfo fails.
int PdfPageCount(const std::string& pdf);
// The value of one pdfinfo field ("Title", "Page size"), empty when absent.
std::string PdfInfoField(const std::string& pdf, const std::string& field);
// Renders page (1-based) at dpi with pdftoppm; false on failure.
bool RenderPdfPage(const std::string& pdf, int page, int dpi, RenderedPage& out);

// The smallest rectangle holding every pixel whose channels are not all
// above the threshold; right and bottom exclusive. Empty (all 0) when none.
struct PixelBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
PixelBox NonWhiteBox(const RenderedPage& page, uint8_t threshold = 200);
