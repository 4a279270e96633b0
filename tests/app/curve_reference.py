# Independent evaluation of the curve box's tables and of the disc average,
# straight from the formulas: numpy over whole tables, Python loops for the
# level walk. Input on stdin, one job a line:
#   curve <valueMode> <smooth> <n> x0 y0 x1 y1 ...   -> 65536 outputs
#   disc <w> <h> <r> <x> <y> <w*h*4 channel values B G R A ...> -> B G R A
import sys
import numpy as np

def encode_table():
    i = np.arange(65536, dtype=np.float64)
    x = i / 65536
    e = np.where(x < 0.0031308, 12.92 * x, 1.055 * np.power(x, 1 / 2.4) - 0.055)
    return np.minimum(255, np.trunc(256 * e + 0.5)).astype(np.int64)

ENC = encode_table()

def slope(y1, y0, x1, x0):
    return (y1 - y0) / (x1 - x0) if x1 != x0 else 0.0

def slopes(X, Y):
    n = len(X)
    s = [0.0] * n
    for i in range(1, n - 1):
        s[i] = slope(Y[i + 1], Y[i - 1], X[i + 1], X[i - 1])
    s[0] = 1.5 * slope(Y[1], Y[0], X[1], X[0]) - 0.5 * slope(Y[2], Y[0], X[2], X[0])
    s[n - 1] = 1.5 * slope(Y[n - 1], Y[n - 2], X[n - 1], X[n - 2]) - 0.5 * slope(Y[n - 1], Y[n - 3], X[n - 1], X[n - 3])
    return s

def hermite(v, x0, y0, s0, x1, y1, s1):
    t = (v - x0) / (x1 - x0)
    return y0 * (1 + 2 * t) * (1 - t) * (1 - t) + s0 * (v - x0) * (1 - t) * (1 - t) + y1 * t * t * (3 - 2 * t) + s1 * (v - x1) * t * t

def table16(xs, ys, smooth):
    n = len(xs)
    out = np.zeros(65536, dtype=np.int64)
    if n < 2:
        return out
    out[xs[-1]:] = ys[-1]
    X = [float(v) for v in xs]
    Y = [float(v) for v in ys]
    if smooth and n > 2:
        s = slopes(X, Y)
        for i in range(n - 1):
            v = np.arange(xs[i], xs[i + 1], dtype=np.float64)
            val = np.clip(hermite(v, X[i], Y[i], s[i], X[i + 1], Y[i + 1], s[i + 1]), 0, 65535) + 0.5
            out[xs[i]:xs[i + 1]] = np.trunc(val).astype(np.int64)
    else:
        for i in range(n - 1):
            v = np.arange(xs[i], xs[i + 1], dtype=np.float64)
            m = (v - X[i]) / (X[i + 1] - X[i])
            out[xs[i]:xs[i + 1]] = np.trunc(Y[i] * (1 - m) + Y[i + 1] * m + 0.5).astype(np.int64)
    return out

def table8(xs, ys, smooth):
    n = len(xs)
    out = np.zeros(65536, dtype=np.int64)
    if n < 2:
        return out
    X = [float(ENC[v]) for v in xs]
    Y = [float(ENC[v]) for v in ys]
    L = [0.0] * 256
    if smooth and n > 2:
        s = slopes(X, Y)
        i = 0
        for v in range(256):
            if v < X[0]:
                continue
            if i < n - 1:
                if v < X[i + 1]:
                    L[v] = hermite(float(v), X[i], Y[i], s[i], X[i + 1], Y[i + 1], s[i + 1])
                else:
                    L[v] = Y[i + 1]
                    i += 1
            else:
                L[v] = Y[i]
    else:
        for v in range(int(X[-1]), 256):
            L[v] = 255.0
        for i in range(n - 1):
            a, b = int(X[i]), int(X[i + 1])
            if a == b:
                L[a] = Y[i + 1]
                continue
            for v in range(a, b + 1):
                f = (v - X[i]) / (X[i + 1] - X[i])
                L[v] = Y[i] * (1 - f) + Y[i + 1] * f
    u = np.arange(65536, dtype=np.float64) / 65535
    b = np.where(u < 0.0031308, 12.92 * u, 1.055 * np.power(u, 1 / 2.4) - 0.055)
    p = b * 256
    c = np.minimum(np.trunc(p).astype(np.int64), 255)
    La = np.array(L + [0.0])
    frac = p - c
    d = np.where(c <= 254, (1 - frac) * La[c] + frac * La[np.minimum(c + 1, 256)], La[c])
    e = d / 255
    dec = np.where(e < 0.0404499, e / 12.92, np.power((np.maximum(e, 0) + 0.055) / 1.055, 2.4))
    dec = np.where(e < 0.0404499, e / 12.92, dec)
    return np.trunc(np.clip(dec * 65535 + 0.5, 0, 65535)).astype(np.int64)

def disc(w, h, r, x, y, px):
    sums = [0, 0, 0, 0]
    count = 0
    for py in range(y - r, y + r):
        for qx in range(x - r, x + r):
            if np.sqrt(float((qx - x) ** 2 + (py - y) ** 2)) >= r:
                continue
            count += 1
            if 0 <= qx < w and 0 <= py < h:
                k = (py * w + qx) * 4
                for c in range(4):
                    sums[c] += px[k + c]
    if count == 0 or sums[3] // count == 0:
        return [0, 0, 0, 0]
    return [s // count for s in sums]

for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    if f[0] == "curve":
        mode, smooth, n = int(f[1]), int(f[2]), int(f[3])
        pts = [int(v) for v in f[4:4 + 2 * n]]
        xs, ys = pts[0::2], pts[1::2]
        t = table8(xs, ys, smooth) if mode == 1 else table16(xs, ys, smooth)
        print(" ".join(str(int(v)) for v in t))
    elif f[0] == "disc":
        w, h, r, x, y = (int(v) for v in f[1:6])
        px = [int(v) for v in f[6:]]
        print(" ".join(str(v) for v in disc(w, h, r, x, y, px)))
