// The transform and free crop tools in the running program, headless by
// script, checked on the dumped frames with numpy.
// Transform: a photo gets an upper layer (yellow left half, blue right half)
// from a file, the transform tool is chosen from the palette, the layer's
// bottom-right handle pulled out (the preview follows keeping the layer's
// ratio), Esc and No give the layer back exactly, and a second drag applied
// by a double click renders the layer at the frame.
// Free crop: the demonstration picture is opened from the option panel, a
// frame dragged, its top-right corner pulled in, and a double click inside
// turns the quadrilateral into the upright picture, whose corners hold the
// colours of the photo at the frame's corners.
#include <gtest/gtest.h>

#include <string>

#include "program/ProgramHarness.h"
#include "support/RunPython.h"

namespace {

// The photo's red grows with x and its green with y; blue is 128.
const char* const kMakePhoto = R"(
import sys
import numpy as np
from PIL import Image
out = sys.stdin.read().split()
x = np.arange(900) * 255 // 899
y = np.arange(600) * 255 // 599
img = np.zeros((600, 900, 3), np.uint8)
img[:, :, 0] = x[None, :]
img[:, :, 1] = y[:, None]
img[:, :, 2] = 128
Image.fromarray(img).save(out[0])
layer = np.zeros((200, 300, 3), np.uint8)
layer[:, :150] = (250, 250, 40)
layer[:, 150:] = (40, 60, 250)
Image.fromarray(layer).save(out[1])
)";

const char* const kCheckTransform = R"(
import sys
import numpy as np
from PIL import Image
p = sys.stdin.read().split()
added, framed, preview, restored, applied = (np.asarray(Image.open(f).convert('RGB')).astype(int) for f in p[:5])
def layer_box(img):
    # The picture area only (the window's own icons are blue too).
    area = img[128:770, 193:1060]
    yellow = (area[:, :, 0] > 230) & (area[:, :, 1] > 230) & (area[:, :, 2] < 80)
    blue = (area[:, :, 2] > 230) & (area[:, :, 0] < 80)
    ys, xs = np.nonzero(yellow | blue)
    return xs.min() + 193, ys.min() + 128, xs.max() + 194, ys.max() + 129
out = []
l, t, r, b = layer_box(added)
# The frame's OK button sits on the layer's centre once the tool is current.
cx, cy = (l + r) // 2, (t + b) // 2
out.append('framed' if np.abs(framed[cy - 8:cy + 8, cx - 8:cx + 8] - added[cy - 8:cy + 8, cx - 8:cx + 8]).sum() > 500
           else 'notframed')
# The preview keeps the layer's ratio from its fixed top-left corner.
pl, pt, pr, pb = layer_box(preview)
want_b = t + (pr - l) * (b - t) / float(r - l)
out.append('preview' if abs(pl - l) <= 2 and abs(pt - t) <= 2 and pr > r + 100 and abs(pb - want_b) <= 4
           else 'preview %s %s %.1f' % ((l, t, r, b), (pl, pt, pr, pb), want_b))
# No: exactly the layer of before.
d = np.abs(restored[:, :1060] - added[:, :1060])
out.append('restored' if d.max() <= 2 else 'notrestored %d' % d.max())
# Applied: the layer stands in the dragged frame, left half yellow, right half blue.
al, at, ar, ab = layer_box(applied)
mid = (al + ar) // 2
halves = (applied[(at + ab) // 2, (al + mid) // 2, 0] > 230 and applied[(at + ab) // 2, (mid + ar) // 2, 2] > 230)
out.append('applied' if abs(al - pl) <= 2 and abs(ar - pr) <= 3 and abs(ab - pb) <= 3 and halves
           else 'applied %s %s' % ((al, at, ar, ab), (pl, pt, pr, pb)))
print(' '.join(out))
)";

const char* const kCheckFreeCrop = R"(
import sys
import numpy as np
from PIL import Image
p = sys.stdin.read().split()
opened, demo, framed, cropped = (np.asarray(Image.open(f).convert('RGB')).astype(int) for f in p[:4])
corners = [(int(p[4 + 2 * i]), int(p[5 + 2 * i])) for i in range(4)]  # TL, TR, BL, BR in window pixels
def photo(img):
    ys, xs = np.nonzero(img[:, :1060, 2] == 128)
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1
out = []
# The demonstration shows its two pale pages in the dialog amid the window.
box = demo[250:550, 430:850]
paper = ((box.min(axis=2) > 195) & (box.max(axis=2) - box.min(axis=2) < 30)).sum()
out.append('demo' if paper > 15000 else 'nodemo %d' % paper)
px0, py0, px1, py1 = photo(opened)
zoom = (px1 - px0) / 900.0
doc = [((x - px0) / zoom, (y - py0) / zoom) for x, y in corners]
cx0, cy0, cx1, cy1 = photo(cropped)
part = cropped[cy0:cy1, cx0:cx1]
h, w = part.shape[:2]
got = [part[2, 2], part[2, w - 3], part[h - 3, 2], part[h - 3, w - 3]]
bad = []
for (dx, dy), g in zip(doc, got):
    want = (dx * 255 / 899, dy * 255 / 599)
    if abs(g[0] - want[0]) > 6 or abs(g[1] - want[1]) > 6:
        bad.append('%s/%s' % ((int(g[0]), int(g[1])), (int(want[0]), int(want[1]))))
out.append('corners' if not bad else 'corners ' + ' '.join(bad))
def length(a, b):
    return ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5
tl, tr, bl, br = doc
ratio = (length(tl, tr) + length(bl, br)) / (length(tl, bl) + length(tr, br))
out.append('ratio' if abs(w / float(h) - ratio) < 0.03 else 'ratio %.3f %.3f' % (w / float(h), ratio))
print(' '.join(out))
)";

std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

}  // namespace

TEST(ProgramTransformTool, HandleDraggedNoGivesTheLayerBackAndADoubleClickApplies)
{
    ProgramRun run;
    bool ok = false;
    RunPython(kMakePhoto, run.Out("photo.png") + " " + run.Out("layer.png"), ok);
    ASSERT_TRUE(ok);
    // The layer opens centred on the photo: window (478, 354) to (763, 545)
    // at the fitting zoom; its bottom-right handle is pulled to (900, 650).
    const std::string handle = At(763, 545), pulled = At(900, 650);
    ScriptPauses pauses;
    std::string script = OpenPhotoScript("photo.png") +
                         "choose layer.png\n"
                         "post 23012\n"  // a new layer from a file
                         "wait 1000\n"
                         "move 640 20\n";
    // The palette enables the transform button a few frames after the layer came.
    script += pauses.Next() + "dump added.png\n"
                              "click 1180 177\n"  // transform: fourth button of the palette's third row
                              "wait 500\n"
                              "move 640 20\n";
    script += pauses.Next() + "dump framed.png\n"
                              "move " + handle + "\n"
                              "wait 300\n"
                              "drag " + handle + " " + pulled + "\n"
                              "move 640 20\n";
    script += pauses.Next() + "dump preview.png\n"
                              "key Escape\n"
                              "box confirmtrans No\n"
                              "move 640 20\n";
    script += pauses.Next() + "dump restored.png\n"
                              "click 1180 177\n"
                              "wait 500\n"
                              "move " + handle + "\n"
                              "wait 300\n"
                              "drag " + handle + " " + pulled + "\n"
                              "wait 300\n"
                              "dblclick 600 450\n"
                              "wait 500\n"
                              "move 640 20\n";
    script += pauses.Next() + "dump applied.png\n"
                              "quit\n";
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult result = run.Wait(pid);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    std::string frames;
    for (const char* name : {"added", "framed", "preview", "restored", "applied"}) frames += run.Out(std::string(name) + ".png") + " ";
    const std::string verdict = RunPython(kCheckTransform, frames, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(verdict, "framed preview restored applied\n");
}

TEST(ProgramFreeCropTool, DemonstrationShownAndAFrameWithAMovedCornerApplied)
{
    ProgramRun run;
    bool ok = false;
    RunPython(kMakePhoto, run.Out("photo.png") + " " + run.Out("layer.png"), ok);
    ASSERT_TRUE(ok);
    // The frame's corners in window pixels: top-left, top-right (pulled in
    // from (700, 250)), bottom-left, bottom-right.
    const int corners[8] = {300, 250, 650, 300, 300, 550, 700, 550};
    ScriptPauses pauses;
    std::string script = OpenPhotoScript("photo.png") + "move 640 20\n";
    script += pauses.Next() + "dump opened.png\n"
                              "click 1120 177\n"  // free crop: second button of the palette's third row
                              "wait 500\n"
                              "move 543 94\n"  // the option panel's demonstration button
                              "wait 300\n"
                              "click 543 94\n"
                              "dialog demonstration\n";
    script += pauses.Next() + "dump demo.png\n"
                              "press OK\n"
                              "popup none\n"
                              "move 300 250\n"
                              "drag 300 250 700 550\n"
                              "wait 300\n"
                              "move 700 250\n"
                              "wait 300\n"
                              "drag 700 250 650 300\n"
                              "move 640 20\n";
    script += pauses.Next() + "dump framed.png\n"
                              "dblclick 500 400\n"
                              "wait 500\n"
                              "move 640 20\n";
    script += pauses.Next() + "dump cropped.png\n"
                              "quit\n";
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult result = run.Wait(pid);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    std::string input;
    for (const char* name : {"opened", "demo", "framed", "cropped"}) input += run.Out(std::string(name) + ".png") + " ";
    for (int v : corners) input += std::to_string(v) + " ";
    const std::string verdict = RunPython(kCheckFreeCrop, input, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(verdict, "demo corners ratio\n");
}
