// Faults a user met in the edit page's shared parts, headless by script: the
// sharpen sub-menu must work every time it is opened, and a frame dump must
// show a dialog over the photo as the window does (opaque).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"

namespace {

// Where things are in a 1280 x 800 window.
constexpr const char* kEnhanceButton = "87 480";  // on the adjust strip
constexpr const char* kSharpenItem = "250 645";
constexpr const char* kDeblurItem = "396 726";  // sharpen sub-menu

void WritePhoto(const std::string& path, int32_t w, int32_t h)
{
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = 160;
            p[3] = 255;
        }
    }
    ASSERT_EQ(platform::WriteFramePng(path, bgra.data(), w, h, w * 4), 1);
}

std::string Python(const std::string& args)
{
    const std::string line = "/usr/bin/python3 " + args + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
    if (!pipe) return "python did not start";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

TEST(ProgramSharedParts, SharpenSubMenuOpensEachTimeAndDumpsAreOpaque)
{
    ProgramRun run;
    WritePhoto(run.Out("photo.png"), 640, 480);
    std::string script = OpenPhotoScript("photo.png") + "timeout 60000\n";
    for (int i = 0; i < 3; ++i) {
        script += std::string("click ") + kEnhanceButton + "\nmenu\nclick " + kSharpenItem + "\nwait 300\nmenu\nclick " +
                  kDeblurItem + "\ndialog dlgDeblur\npress Cancel\npopup none\n";
    }
    script += "post 21006\ndialog dlgSettings\nwait 500\ndump settings.png\npress Cancel\npopup none\n"
              "dump page.png\nquit\n";
    const ProgramResult r = run.RunScript(script);
    EXPECT_EQ(r.exitCode, 0) << r.errors;

    // Opaque everywhere, and the dialog covers the page: its box differs from
    // the page's frame while the rest is unchanged.
    const std::string check = R"(
import sys
import numpy as np
from PIL import Image
out = sys.argv[1]
d = np.asarray(Image.open(out + '/settings.png').convert('RGBA')).astype(int)
p = np.asarray(Image.open(out + '/page.png').convert('RGBA')).astype(int)
problems = []
if (d[:, :, 3] != 255).any(): problems.append('%d see-through pixels' % (d[:, :, 3] != 255).sum())
diff = np.abs(d[:, :, :3] - p[:, :, :3]).max(axis=2) > 8
if diff.sum() < 20000: problems.append('no dialog over the page (%d pixels differ)' % diff.sum())
print('; '.join(problems) if problems else 'ok')
)";
    const std::string script_path = run.Out("check.py");
    {
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(script_path.c_str(), "w"), std::fclose);
        ASSERT_TRUE(f);
        std::fputs(check.c_str(), f.get());
    }
    EXPECT_EQ(Python(script_path + " " + run.Out("")), "ok");
}
