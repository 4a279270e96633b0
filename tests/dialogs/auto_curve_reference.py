# Independent evaluation of the tone curve dialog's automatic curves, straight
# from their rules, with numpy. Input on stdin: "<raw path> <pixel count>
# <channel>"; the raw file holds 16-bit B, G, R, A pixels. Output: lo, hi of
# the auto curve, then the 65536 entries of the adaptive table.
import sys
import numpy as np

path, count, channel = sys.stdin.read().split()
px = np.fromfile(path, dtype='<u2').reshape(int(count), 4).astype(np.int64)
b, g, r = px[:, 0], px[:, 1], px[:, 2]
channel = int(channel)
if channel == 0:
    values = np.concatenate([r, g, b])
elif channel in (1, 2, 3):
    values = [r, g, b][channel - 1]
else:
    values = (3 * r + 6 * g + b) // 10
h = np.bincount(values, minlength=65536).astype(object)  # Python integers: no overflow
N = int(len(values))

n = N // 300
lo, hi = 0, 65535
if n > 0:
    running = np.cumsum(np.array(h[:4000], dtype=np.int64))
    past = np.nonzero(running >= n)[0]
    lo = 4000
    if len(past):
        i = int(past[0])
        lo = i if running[i] > n else i + 1
    running = np.cumsum(np.array(h[40001:][::-1], dtype=np.int64))  # from 65535 down to 40001
    past = np.nonzero(running >= n)[0]
    hi = 40000
    if len(past):
        k = int(past[0])
        i = 65535 - k
        hi = i if running[k] > n else i - 1

floor = N * 15 // 640
total = N + 64 * floor
table = []
base = 0
for k in range(64):
    bk = int(sum(h[1024 * k:1024 * k + 1024])) + floor
    f = bk * 65535 // total
    for j in range(1024):
        table.append(base + (j * f) // 1024)
    base += f
print(lo, hi)
print(' '.join(str(v) for v in table))
