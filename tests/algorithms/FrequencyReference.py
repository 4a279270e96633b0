"""Independent side of the frequency transform tests (numpy, scipy).

For every NAME.in in the folder given as the first argument, where NAME is
KIND_N, writes NAME.out: little-endian doubles, complex values as (re, im)
pairs. KIND is fft / ifft (2^N complex points), dct / idct (2^N reals,
orthonormal types II / III), fft2 (a real 2^N x 2^N block to its complex
spectrum) or dct2 (a real 2^N x 2^N block, orthonormal type II on both axes).
"""
import os
import sys

import numpy as np
import scipy.fft

folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    if not name.endswith(".in"):
        continue
    kind, n = name[:-3].split("_")
    side = 1 << int(n)
    data = np.fromfile(os.path.join(folder, name), dtype="<f8")
    if kind in ("fft", "ifft"):
        x = data[0::2] + 1j * data[1::2]
        y = np.fft.fft(x) if kind == "fft" else np.fft.ifft(x)
    elif kind == "dct":
        y = scipy.fft.dct(data, type=2, norm="ortho")
    elif kind == "idct":
        y = scipy.fft.idct(data, type=2, norm="ortho")
    elif kind == "fft2":
        y = np.fft.fft2(data.reshape(side, side)).ravel()
    elif kind == "dct2":
        y = scipy.fft.dctn(data.reshape(side, side), type=2, norm="ortho").ravel()
    else:
        sys.exit("unknown kind " + kind)
    if np.iscomplexobj(y):
        out = np.empty(2 * y.size)
        out[0::2] = y.real
        out[1::2] = y.imag
    else:
        out = np.asarray(y, dtype=np.float64)
    out.astype("<f8").tofile(os.path.join(folder, name[:-3] + ".out"))
