// Fixtures of the editor tests: documents made in code, a spy tool, and an
// edit view on a headless render window with the shipped resources.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/BVDoc.h"
#include "editor/CropGeometry.h"
#include "editor/EditView.h"
#include "editor/Tool.h"
#include "support/TempDir.h"
#include "ui/SpriteTestKit.h"

// The process's temporary area takes its root at first use: every editor
// test program points it at one private folder before anything names a file.
inline const std::string& EditorTempRoot()
{
    static TempDir* root = [] {
        auto* dir = new TempDir;
        ::setenv("BREVANT_TMP", dir->Path().c_str(), 1);
        return dir;
    }();
    return root->Path();
}

// A layer image whose pixels differ from each other in every channel.
inline void FillPattern(ImageBGRA16& image, uint32_t seed, bool opaque = true)
{
    uint32_t v = seed * 2654435761u + 1;
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        Pixel16& p = image.Pixels()[i];
        v = v * 1664525u + 1013904223u;
        p.b = static_cast<uint16_t>(v >> 16);
        v = v * 1664525u + 1013904223u;
        p.g = static_cast<uint16_t>(v >> 16);
        v = v * 1664525u + 1013904223u;
        p.r = static_cast<uint16_t>(v >> 16);
        v = v * 1664525u + 1013904223u;
        p.a = opaque ? 0xFFFF : static_cast<uint16_t>(v >> 16);
    }
}

inline void FillFlat(ImageBGRA16& image, Pixel16 value)
{
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = value;
}

// Adds a layer of w x h (the first one sets the document's size).
inline void AddLayer(CBVDoc& doc, int32_t w, int32_t h, uint32_t seed, bool opaque = true)
{
    ScopedImage<ImageBGRA16> image;
    ASSERT_EQ(CreateImageBGRA16(*image, w, h), 1);
    FillPattern(*image, seed, opaque);
    ASSERT_EQ(doc.AddLayerFromImage(*image, u"layer", -1), 1);
}

struct ToolEvent {
    std::string what;
    int32_t a = 0;
    int32_t b = 0;
};

// Records what the view hands it; answers as told.
class CSpyTool : public CTool {
public:
    int32_t OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t) override
    {
        events.push_back({button ? "down" : "rdown", x, y});
        return answer;
    }
    int32_t OnButtonUp(int32_t, int32_t x, int32_t y, uint32_t) override
    {
        events.push_back({"up", x, y});
        return answer;
    }
    int32_t OnDoubleClick(int32_t, int32_t x, int32_t y, uint32_t) override
    {
        events.push_back({"dbl", x, y});
        return answer;
    }
    int32_t OnMouseMove(int32_t, int32_t, int32_t, int32_t x, int32_t y) override
    {
        events.push_back({"move", x, y});
        return answer;
    }
    int32_t OnKey(uint32_t code, int32_t virtualKey) override
    {
        events.push_back({"key", static_cast<int32_t>(code), virtualKey});
        return keyAnswer;
    }
    int32_t OnModifierKey(uint32_t key) override
    {
        events.push_back({"modifier", static_cast<int32_t>(key), 0});
        return 1;
    }
    uint32_t GetGroup() override { return group; }
    int32_t Activate() override
    {
        ++activations;
        return activateAnswer;
    }
    void Deactivate() override { ++deactivations; }
    void Cancel() override { events.push_back({"cancel", 0, 0}); }
    void Draw(ImageBGRA8& canvas, uint32_t) override
    {
        // A white line along row 5 of the picture area.
        if (canvas.height > 5) {
            for (int32_t x = 0; x < canvas.width; ++x) canvas.Row(5)[x] = Pixel8{255, 255, 255, 255};
        }
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.what);
        return out;
    }

    std::vector<ToolEvent> events;
    int32_t answer = 1;
    int32_t keyAnswer = 0;
    uint32_t group = kToolGroupOrdinary;
    int32_t activateAnswer = 1;
    int activations = 0;
    int deactivations = 0;
};

// An edit view of w x h (picture area w x (h - 40)) in a parent at the
// window's top-left, so view and window coordinates are the same.
struct ViewRig {
    explicit ViewRig(int32_t w = 600, int32_t h = 440) : rig(1200, 900)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 1200, 900);
        EXPECT_EQ(view.Create(rig.window.get(), parent, 1, 0, 0, 100, 100, 2), 1);
        parent->AddChild(&view);
        view.SetDocument(&doc);
        view.SetRect(0, 0, w, h);
    }
    ~ViewRig()
    {
        view.Release(0);
        SetProgramFolder(u"");
    }
    // The pixel of the composed view image at view point (x, y).
    Pixel8 ViewPixel(int32_t x, int32_t y)
    {
        const SpriteRect r = view.ImageRect();
        return view.m_viewImage.Row(y - r.top)[x - r.left];
    }

    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CBVDoc doc;
    CSEditView view;
};

// Hover, press, move and release from one document point to another, as the
// view hands them on to a tool.
inline void DragTool(CTool& tool, const CSEditView& view, CropPoint from, CropPoint to)
{
    const SpritePoint a = view.DocumentToPicture(from.x, from.y), b = view.DocumentToPicture(to.x, to.y);
    tool.OnMouseMove(0, a.x, a.y, a.x, a.y);
    tool.OnButtonDown(1, a.x, a.y, 0);
    tool.OnMouseMove(1, a.x, a.y, b.x, b.y);
    tool.OnButtonUp(1, b.x, b.y, 0);
}
