"""Independent checks of the edit page's frames (numpy and Pillow).

Usage: EditPageFrames.py COMMAND ARGS...; prints "ok" or what differs.

  photo OUT.png            writes the two-tone test photo: 2000 x 1200, grey 80
                           left of column 1000, grey 200 from it on
  small OUT.png            writes a 400 x 300 photo of grey 120
The picture area comes from COVER.png, a frame where the photo covers all of it.

  fit FRAME.png COVER.png  the photo at best fit: the picture is as wide as the
                           view's picture area, as high as the fit rule gives,
                           centred, and its columns follow the view's sampling
                           (nearest pair, 2 x 2 mean below 100 %)
  box FRAME.png COVER.png W H  the picture's box is W x H, centred in the picture area
  flat FRAME.png COVER.png  the picture area (less the scroll bars over its
                           edges) shows one grey: prints "ok GREY"
  same A.png B.png         the two frames are identical
  samepicture A.png B.png  the picture sits in the same box in both frames,
                           its values within 1 of each other
"""
import sys

import numpy as np
from PIL import Image

PHOTO_W, PHOTO_H, SPLIT = 2000, 1200, 1000
TOP_PANEL = 40


def load(path):
    return np.asarray(Image.open(path).convert("RGBA")).astype(np.int64)


def view_area(frame):
    """The view's picture area, from a frame where the photo covers all of it:
    the box of its grey pixels under the view's black 40-pixel top panel."""
    black = (frame[:, :, 0] == 0) & (frame[:, :, 1] == 0) & (frame[:, :, 2] == 0) & (frame[:, :, 3] == 255)
    panel = np.where(black.sum(axis=1) > 600)[0][0]
    cols = np.where(black[panel + 5])[0]
    return photo_box(frame, (cols[0], panel + TOP_PANEL, cols[-1] + 1, frame.shape[0]))


def photo_box(frame, area):
    left, top, right, bottom = area
    part = frame[top:bottom, left:right]
    grey = (part[:, :, 0] == part[:, :, 1]) & (part[:, :, 1] == part[:, :, 2]) & (part[:, :, 3] == 255) & (part[:, :, 0] > 60) & (part[:, :, 0] < 230)
    ys, xs = np.where(grey)
    return xs.min() + left, ys.min() + top, xs.max() + 1 + left, ys.max() + 1 + top


def main():
    cmd = sys.argv[1]
    if cmd == "photo":
        a = np.zeros((PHOTO_H, PHOTO_W, 3), np.uint8)
        a[:, :SPLIT] = 80
        a[:, SPLIT:] = 200
        Image.fromarray(a).save(sys.argv[2])
        print("ok")
        return
    if cmd == "small":
        Image.fromarray(np.full((300, 400, 3), 120, np.uint8)).save(sys.argv[2])
        print("ok")
        return
    if cmd == "same":
        a, b = load(sys.argv[2]), load(sys.argv[3])
        print("ok" if a.shape == b.shape and (a == b).all() else "frames differ in %d values" % int((a != b).sum()))
        return
    if cmd == "samepicture":
        a, b = load(sys.argv[2]), load(sys.argv[3])
        area = view_area(a)
        box_a, box_b = photo_box(a, area), photo_box(b, area)
        if box_a != box_b:
            print("boxes %s and %s" % (box_a, box_b))
            return
        l, t, r, bt = box_a
        worst = int(np.abs(a[t:bt, l:r, :3] - b[t:bt, l:r, :3]).max())
        print("ok" if worst <= 1 else "values differ by up to %d" % worst)
        return
    frame = load(sys.argv[2])
    area = view_area(load(sys.argv[3]))
    al, at, ar, ab = area
    pw, ph = ar - al, ab - at
    if cmd == "fit":
        # The fit rule: the whole photo, the side that limits decides.
        z = pw / PHOTO_W if ph * PHOTO_W > pw * PHOTO_H else ph / PHOTO_H
        z = min(z, 1.0)
        vw, vh = PHOTO_W, PHOTO_H
        w, h = int(vw * z + 0.5), int(vh * z + 0.5)
        left, top = al + (pw - w) // 2, at + (ph - h) // 2
        box = photo_box(frame, area)
        if box != (left, top, left + w, top + h):
            print("box %s, expected %s (area %s)" % (box, (left, top, left + w, top + h), area))
            return
        # Columns: source pair (x0, x0 + 1) of v = i * 2000 / w; pure grey
        # where both lie on one side, a mean of the two where they do not.
        row = frame[top + h // 2, left:left + w, 0]
        dark, light = row[0], row[-1]
        if (dark, light) != (80, 200):
            print("the photo's greys came out as %d and %d" % (dark, light))
            return
        for i in range(w):
            x0 = int(np.floor(i * vw / w))
            x1 = x0 + 1 if x0 + 1 < vw else x0
            expected_side = None
            if x0 < SPLIT and x1 < SPLIT:
                expected_side = dark
            elif x0 >= SPLIT:
                expected_side = light
            if expected_side is not None and row[i] != expected_side:
                print("column %d is %d, expected %d" % (i, row[i], expected_side))
                return
            if expected_side is None and not (dark < row[i] < light):
                print("column %d is %d, expected a mean of %d and %d" % (i, row[i], dark, light))
                return
        print("ok")
    elif cmd == "box":
        w, h = int(sys.argv[4]), int(sys.argv[5])
        left, top = al + (pw - w) // 2, at + (ph - h) // 2
        box = photo_box(frame, area)
        print("ok" if box == (left, top, left + w, top + h) else "box %s, expected %s" % (box, (left, top, left + w, top + h)))
    elif cmd == "flat":
        part = frame[at:ab - 17, al:ar - 17]
        values = np.unique(part[:, :, :3])
        print("ok %d" % values[0] if len(values) == 1 else "area shows %s" % values[:10])

main()
