#!/usr/bin/python3
"""Checks the tone tables and tone algorithms of algo_runner against the
formulas evaluated here with numpy, and images read and written with OpenCV.

    tools/check_tone.py path/to/algo_runner

Prints one line per check and ends with status 1 when any check fails.
"""
import os
import subprocess
import sys
import tempfile

import cv2
import numpy as np

RUNNER = sys.argv[1] if len(sys.argv) > 1 else "build/release/tools/algo_runner"
WORK = tempfile.mkdtemp(prefix="brevant-check-")
failures = 0


def report(name, ok, detail=""):
    global failures
    failures += 0 if ok else 1
    print(f"{'ok  ' if ok else 'FAIL'} {name} {detail}")


def runner_lut(code, a, b):
    path = os.path.join(WORK, "lut.raw")
    subprocess.run([RUNNER, "lut", str(code), repr(a), repr(b), path], check=True)
    return np.fromfile(path, dtype="<u2").astype(np.int64)


def run_image(algorithm, image, *keys):
    """image: H x W x 4 uint16 in B, G, R, A order (OpenCV's order too)."""
    src = os.path.join(WORK, "in.png")
    dst = os.path.join(WORK, "out.png")
    cv2.imwrite(src, image)
    subprocess.run([RUNNER, algorithm, *keys, src, dst], check=True)
    return cv2.imread(dst, cv2.IMREAD_UNCHANGED).astype(np.int64)


# The table formulas, on the whole input range at once.
V = np.arange(65536, dtype=np.int64)


def gain(v, g, b):
    k = int(b)
    r = np.trunc(g * v + 0.5).astype(np.int64)
    if k > 0:
        knee = v > 65535 - k
        d = ((v - (65535 - k)) * 256) // k  # non-negative where used
        r = np.where(knee, (v * d + (256 - d) * r) >> 8, r)
    return np.clip(r, 0, 65535)


def contrast(v, f, b):
    k = min(int(b), 32766)
    dev = np.abs(v - 32768)
    r = np.trunc(f * dev + 0.5).astype(np.int64)
    if k > 0:
        knee = dev > 32768 - k
        e = ((dev - (32768 - k)) * 256) // k
        r = np.where(knee, (dev * e + (256 - e) * r) >> 8, r)
    r = np.clip(r, 0, 32767)
    return np.where(v >= 32768, 32768 + r, 32768 - r)


def sine(v, s):
    t = v / 65536.0
    return np.clip(np.trunc((np.sin(6.283 * t) * s + t) * 65536), 0, 65535).astype(np.int64)


def levels(lo, hi):
    lo, hi = int(lo), int(hi)
    out = np.full(65536, 65535, dtype=np.int64)
    out[V < lo] = 0
    mid = (V >= lo) & (V < hi)
    if hi > lo:
        out[mid] = np.trunc((V[mid] - lo) * 65535.0 / (hi - lo)).astype(np.int64)
    return out


def enc(x):
    return np.where(x < 0.0031308, 12.92 * x, 1.055 * np.power(x, 0.4166666666666667) - 0.055)


def dec(y):
    return np.where(y < 0.0404499, y / 12.92, np.power((y + 0.055) / 1.055, 2.4))


def srgb_levels(lo, hi):
    lb, lw = enc(np.float64(int(lo)) / 65535.0), enc(np.float64(int(hi)) / 65535.0)
    g = enc(V / 65535.0)
    with np.errstate(divide="ignore", invalid="ignore"):
        mid = np.trunc(dec((g - lb) / (lw - lb)) * 65535 + 0.5)
    return np.where(g <= lb, 0, np.where(g >= lw, 65535, mid)).astype(np.int64)


def check_tables():
    cases = [
        ("gain 2 knee 20000", 0x101, 2.0, 20000.0, gain(V, 2.0, 20000)),
        ("gain 1.37 knee 20000", 0x101, 1.37, 20000.0, gain(V, 1.37, 20000)),
        ("gain 0.5", 0x101, 0.5, 0.0, gain(V, 0.5, 0)),
        ("contrast 0 knee 20000", 0x103, 0.0, 20000.0, contrast(V, 0.0, 20000)),
        ("contrast 1.6 knee 20000", 0x103, 1.6, 20000.0, contrast(V, 1.6, 20000)),
        ("contrast 0.7 knee 40000", 0x103, 0.7, 40000.0, contrast(V, 0.7, 40000)),
        ("sine 0.1", 0x104, 0.1, 0.0, sine(V, 0.1)),
        ("sine -0.08", 0x104, -0.08, 0.0, sine(V, -0.08)),
        ("levels 1000..3000", 0x105, 1000.0, 3000.0, levels(1000, 3000)),
        ("levels 1000..1000", 0x105, 1000.0, 1000.0, levels(1000, 1000)),
        ("srgb levels 0..65535", 0x106, 0.0, 65535.0, srgb_levels(0, 65535)),
        ("srgb levels 4000..50000", 0x106, 4000.0, 50000.0, srgb_levels(4000, 50000)),
        ("identity", 0x100, 3.0, 4.0, V),
    ]
    for name, code, a, b, expected in cases:
        ours = runner_lut(code, a, b)
        differ = int((ours != expected).sum())
        report(f"table {name}", differ == 0, f"({differ} entries differ)")
    report("srgb levels 0..65535 is the identity", bool((runner_lut(0x106, 0.0, 65535.0) == V).all()))


def ramp_image():
    v = np.arange(65536, dtype=np.uint16).reshape(256, 256)
    return np.stack([v, v, v, (65535 - v).astype(np.uint16)], axis=2)


def check_brightness_contrast():
    ramp = ramp_image()
    for b, c in [(100, 0), (-100, 0), (0, -100), (30, 40), (-45, 70), (0, 0)]:
        g = (1 + b / 100, 20000) if b > 0 else (1 + b / 200, 0)
        table = contrast(gain(V, *g), (c + 100) / 100, 20000)
        if b == 0 and c == 0:
            table = V
        out = run_image("bricon", ramp, f"brightness={b}", f"contrast={c}")
        expected = table[ramp[..., :3].astype(np.int64)]
        ok = (out[..., :3] == expected).all() and (out[..., 3] == ramp[..., 3]).all()
        report(f"brightness {b} contrast {c} on a ramp", bool(ok))
    out = run_image("bricon", ramp, "brightness=100").reshape(-1, 4)
    spot = [int(out[i, 0]) for i in (0, 100, 32767, 32768)]
    report("brightness 100 gives 1, 200, 65534, 65535", spot == [1, 200, 65534, 65535], str(spot))
    out = run_image("bricon", ramp, "contrast=-100").reshape(-1, 4)
    spot = [int(out[i, 0]) for i in (0, 1, 100, 32767, 65534, 65535)]
    report("contrast -100 gives 1, 129, 356, 32768, 65406, 65407",
           spot == [1, 129, 356, 32768, 65406, 65407], str(spot))


def check_auto_levels():
    grey = np.full((20, 30, 4), 32768, dtype=np.uint16)
    for algorithm, linear, expected in [("autolevels", 0, 4612), ("autolevels", 1, 18140),
                                        ("autocontrast", 0, 4612), ("autocontrast", 1, 18140)]:
        out = run_image(algorithm, grey, "clip=0", f"linear={linear}")
        got = sorted(set(out[..., :3].reshape(-1).tolist()))
        report(f"{algorithm} linear={linear} of flat 32768", got == [expected], str(got))
    # A random picture: per-channel points from numpy's own histogram walk.
    rng = np.random.default_rng(7)
    picture = rng.integers(5000, 60000, size=(64, 80, 4), dtype=np.uint16)
    picture[..., 3] = 65535
    out = run_image("autolevels", picture, "clip=2", "linear=1")
    n = picture.shape[0] * picture.shape[1]
    clip = int(np.trunc(n * 2 / 1000))
    ok = True
    for ch in range(3):
        hist = np.bincount(picture[..., ch].reshape(-1), minlength=65536)
        up = np.cumsum(hist)
        lo = min(int(np.argmax(up > clip)) if (up > clip).any() else 30000, 30000)
        down = np.cumsum(hist[::-1])
        hi = max(65535 - int(np.argmax(down > clip)), 40000)
        expected = levels(lo, hi)[picture[..., ch].astype(np.int64)]
        ok = ok and bool((out[..., ch] == expected).all())
    report("linear auto levels with a clip of 2 per mille", ok)


def check_stored_blocks():
    ramp = ramp_image()[:8, :8]
    path = os.path.join(WORK, "block.bin")
    src = os.path.join(WORK, "in.png")
    cv2.imwrite(src, ramp)
    out = os.path.join(WORK, "out.png")
    subprocess.run([RUNNER, "--dump-block", path, "bricon", "brightness=-30", "contrast=15",
                    src, out], check=True)
    data = open(path, "rb").read()
    size, brightness, contrast = int.from_bytes(data[0:2], "little"), \
        int.from_bytes(data[4:8], "little", signed=True), int.from_bytes(data[8:12], "little", signed=True)
    report("brightness/contrast block: 12 bytes, size 12, -30, 15",
           (len(data), size, brightness, contrast) == (12, 12, -30, 15), str((len(data), size, brightness, contrast)))
    identity = np.arange(65536, dtype="<u2")
    tables = os.path.join(WORK, "tables3.raw")
    np.concatenate([identity, identity // 2, identity]).tofile(tables)
    subprocess.run([RUNNER, "--dump-block", path, "curve", "channel=2", f"tables={tables}", src, out],
                   check=True)
    data = open(path, "rb").read()
    samples = np.frombuffer(data[1:], dtype="<u2")
    knots = np.array([0, 128, 300, 512, 700, 1024] + [(k - 3) * 512 for k in range(6, 131)] + [65535])
    ok = len(data) == 1 + 3 * 264 and data[0] == 2 and (samples[132:264] == knots // 2).all()
    report("curve step block: channel byte and three packed curves", bool(ok), f"({len(data)} bytes)")


def check_curves():
    rng = np.random.default_rng(3)
    picture = rng.integers(0, 65536, size=(50, 70, 4), dtype=np.uint16)
    knots = np.array([0, 128, 300, 512, 700, 1024] + [(k - 3) * 512 for k in range(6, 131)] + [65535])
    samples = np.clip(np.sqrt(knots / 65535.0) * 65535, 0, 65535).astype(np.uint16)
    path = os.path.join(WORK, "packed.raw")
    samples.astype("<u2").tofile(path)
    # Expansion: integer interpolation truncating toward zero between knots.
    table = np.zeros(65536, dtype=np.int64)
    for k in range(131):
        x0, x1, y0, y1 = int(knots[k]), int(knots[k + 1]), int(samples[k]), int(samples[k + 1])
        x = np.arange(x0, x1 + 1)
        num = (x - x0) * (y1 - y0)
        table[x0:x1 + 1] = y0 + np.sign(num) * (np.abs(num) // (x1 - x0))
    out = run_image("curve", picture, "channel=0", f"packed={path}")
    ok = (out[..., :3] == table[picture[..., :3].astype(np.int64)]).all()
    report("composite curve from a packed curve", bool(ok and (out[..., 3] == picture[..., 3]).all()))
    identity = np.arange(65536, dtype="<u2")
    tables = os.path.join(WORK, "tables.raw")
    np.concatenate([identity, identity, identity]).tofile(tables)
    out = run_image("curve", picture, "channel=1", f"tables={tables}")
    report("identity curves reproduce the picture", bool((out == picture).all()))


check_tables()
check_brightness_contrast()
check_auto_levels()
check_curves()
check_stored_blocks()
print("all checks passed" if failures == 0 else f"{failures} checks FAILED")
sys.exit(1 if failures else 0)
