"""The non-linear filters and the morphology against numpy, scipy.ndimage and
scipy.signal through the test-only driver, on small random images and blobs,
odd and even windows, regions away from the image border:
- morphology: grey_erosion, grey_dilation, grey_opening, grey_closing and
  white_tophat of the region (mode 'nearest' clips the window as ours does),
  binary_erosion (border 1) and binary_dilation (border 0), binary open and
  close as their composition with the temporary, the skeleton by its formula
  with scipy's 3 x 3 erosions and openings (outside counting as 0);
- the separable median against median_filter (1, W) then (H, 1);
- the adaptive weighted, weighted, max, hybrid and multistage medians, the
  alpha-trimmed mean, the adaptive L-filter, the local adaptive and S.A.M
  filters against their definitions written with numpy (exact but where a
  real result falls on a half), the harmonic mean in exact fractions;
- the optimal L-filter against numpy's lstsq; the local adaptive filter
  against scipy.signal.wiener and the homomorphic filter against numpy.fft,
  within one level.
Outside the region, and in the band of the windowed filters, the
destination keeps its pixels."""

import fractions
import os

from veltra_peer import Workbench, check, finish, peer_args, skip_unless

np, ndimage, signal = skip_unless("numpy", "scipy.ndimage", "scipy.signal")

args = peer_args()
rng = np.random.default_rng(20261230)
ROWS, COLS = 36, 44
REGION = (3, 4, 33, 41)


def blobs(rows, cols):
    field = ndimage.gaussian_filter(rng.standard_normal((rows, cols)), 2.0)
    return (field > 0).astype(np.uint8)


def f32(x):
    """A parameter as the driver reads it: a 32-bit real."""
    return float(np.float32(x))


def run(wb, op, src, old, h, w, *extra, region=REGION, ref=None):
    wb.write_raw("src.raw", src)
    wb.write_raw("old.raw", old)
    more = list(extra)
    if ref is not None:
        wb.write_raw("ref.raw", ref)
        more = ["ref.raw"]
    out = wb.driver(args.driver, op, ROWS, COLS, *region, h, w, "src.raw", "old.raw", "out.raw", *more)
    status = int(out.split()[1])
    return status, wb.read_raw("out.raw", (ROWS, COLS))


def inner_windows(region_block, h, w):
    """The H x W windows of the output rectangle, [k, l] for output
    (r0 + h//2 + k, c0 + w//2 + l)."""
    win = np.lib.stride_tricks.sliding_window_view(region_block.astype(np.int64), (h, w))
    rows = region_block.shape[0] - 2 * (h // 2)
    cols = region_block.shape[1] - 2 * (w // 2)
    return win[:rows, :cols]


def place_inner(old, values, h, w, region=REGION):
    want = old.copy()
    r0, c0, _, _ = region
    i0, j0 = r0 + h // 2, c0 + w // 2
    want[i0:i0 + values.shape[0], j0:j0 + values.shape[1]] = values
    return want


def place_region(old, values, region=REGION):
    want = old.copy()
    r0, c0, r1, c1 = region
    want[r0:r1, c0:c1] = values
    return want


def block(img, region=REGION):
    r0, c0, r1, c1 = region
    return img[r0:r1, c0:c1]


def round_half_up(y):
    return np.clip(np.floor(y + 0.5), 0, 255).astype(np.uint8)


def half_way(y):
    """Reals within rounding of a half, where two exact computations may
    round apart."""
    frac = y - np.floor(y)
    return np.abs(frac - 0.5) < 1e-9


def compare(name, got, want, loose=None, tolerance=0):
    """got == want, except where `loose` (a mask) allows `tolerance`."""
    diff = np.abs(got.astype(int) - want.astype(int))
    allowed = np.zeros_like(diff) if loose is None else np.where(loose, 1, 0)
    bad = np.argwhere(diff > np.maximum(allowed, tolerance))
    check(bad.size == 0, f"{name}: {len(bad)} pixels differ, first at "
          f"{bad[0].tolist() if bad.size else None}: {got[tuple(bad[0])] if bad.size else ''} "
          f"instead of {want[tuple(bad[0])] if bad.size else ''}")


def moments(win):
    n = win.shape[-1] * win.shape[-2]
    s = win.sum(axis=(-2, -1))
    s2 = (win * win).sum(axis=(-2, -1))
    mean = s / n
    var = (n * s2 - s * s) / float(n * n)
    return mean, var


def weighted_median(values, weights):
    """values, weights: (..., N); the smallest value whose cumulative weight
    exceeds half the total, the median where the total is 0."""
    order = np.argsort(values, axis=-1, kind="stable")
    v = np.take_along_axis(values, order, -1)
    wt = np.take_along_axis(weights, order, -1)
    cum = np.cumsum(wt, axis=-1)
    total = cum[..., -1:]
    first = np.argmax(2 * cum > total, axis=-1)
    out = np.take_along_axis(v, first[..., None], -1)[..., 0]
    median = v[..., v.shape[-1] // 2]
    return np.where(total[..., 0] == 0, median, out)


def distances(h, w):
    p, q = np.meshgrid(np.arange(h) - h // 2, np.arange(w) - w // 2, indexing="ij")
    return np.sqrt((p * p + q * q).astype(np.float64)).reshape(-1)


def line_medians(win):
    n = win.shape[-1]
    k = n // 2
    t = np.arange(n)
    lines = [win[..., k, :], win[..., :, k], win[..., t, t], win[..., t, n - 1 - t]]
    return np.stack([np.sort(x, axis=-1)[..., k] for x in lines], axis=-1)


def median3(a, b, c):
    return np.maximum(np.minimum(a, b), np.minimum(np.maximum(a, b), c))


def hybrid(win):
    n = win.shape[-1]
    k = n // 2
    t = np.arange(n)
    others = t[t != k]
    plus = np.concatenate([win[..., k, :], win[..., others, k]], axis=-1)
    cross = np.concatenate([win[..., t, t], win[..., others, n - 1 - others]], axis=-1)
    return median3(np.sort(plus, -1)[..., n - 1], np.sort(cross, -1)[..., n - 1], win[..., k, k])


with Workbench(args.veltra, rows=ROWS, cols=COLS) as wb:
    src = rng.integers(0, 256, size=(ROWS, COLS), dtype=np.uint8)
    old = rng.integers(0, 256, size=(ROWS, COLS), dtype=np.uint8)
    sizes = [(3, 3), (4, 6), (5, 3), (7, 7)]

    # ---- morphology
    grey = {"erode": ndimage.grey_erosion, "dilate": ndimage.grey_dilation, "open": ndimage.grey_opening,
            "close": ndimage.grey_closing, "tophat": ndimage.white_tophat}
    for op, peer in grey.items():
        for h, w in sizes:
            status, got = run(wb, op, src, old, h, w)
            want = place_region(old, peer(block(src), size=(h, w), mode="nearest"))
            check(status == 0, f"{op} {h}x{w}: status {status}")
            compare(f"{op} {h}x{w}", got, want)

    bsrc = blobs(ROWS, COLS)
    for h, w in sizes:
        se = np.ones((h, w), bool)
        x = block(bsrc).astype(bool)
        peers = {"berode": ndimage.binary_erosion(x, se, border_value=1),
                 "bdilate": ndimage.binary_dilation(x, se, border_value=0)}
        for op, want in peers.items():
            status, got = run(wb, op, bsrc, old, h, w)
            compare(f"{op} {h}x{w}", got, place_region(old, want.astype(np.uint8)))
        for op, first, second in [("bopen", ndimage.binary_erosion, ndimage.binary_dilation),
                                  ("bclose", ndimage.binary_dilation, ndimage.binary_erosion)]:
            t = first(x, se, border_value=1 if first is ndimage.binary_erosion else 0)
            d = second(t, se, border_value=1 if second is ndimage.binary_erosion else 0)
            status, got = run(wb, op, bsrc, old, h, w)
            compare(f"{op} {h}x{w}", got, place_region(old, d.astype(np.uint8)))
            compare(f"{op} {h}x{w} temporary", wb.read_raw("out.raw.tmp", (ROWS, COLS)),
                    place_region(old, t.astype(np.uint8)))

    # Skeleton: S(k) = X(k) - open(X(k)) with 3 x 3 erosions, outside 0.
    for region in [REGION, (0, 0, ROWS, COLS)]:
        b3 = np.ones((3, 3), bool)
        x = block(bsrc, region).astype(bool)
        skel = np.zeros_like(x)
        orders = np.zeros(x.shape, np.int16)
        k = 0
        while x.any():
            part = x & ~ndimage.binary_opening(x, b3)
            skel |= part
            orders[part] = k + 1
            x = ndimage.binary_erosion(x, b3)
            k += 1
        status, got = run(wb, "skeleton", bsrc, old, 3, 3, region=region)
        compare(f"skeleton {region}", got, place_region(old, skel.astype(np.uint8), region))
        got_orders = wb.read_raw("out.raw.orders", (ROWS, COLS), "<i2")
        r0, c0, r1, c1 = region
        check(np.array_equal(got_orders[r0:r1, c0:c1], orders), f"skeleton orders {region}")

    # ---- medians and order statistics
    r0, c0, r1, c1 = REGION
    for h, w in sizes:
        win = inner_windows(block(src), h, w)
        flat = win.reshape(win.shape[:2] + (h * w,))
        srt = np.sort(flat, axis=-1)
        n = h * w
        centre = win[..., h // 2, w // 2]

        # Separable median against scipy.
        rows_med = ndimage.median_filter(block(src), size=(1, w), mode="nearest")
        both = ndimage.median_filter(rows_med, size=(h, 1), mode="nearest")
        want = place_inner(old, both[h // 2:h // 2 + win.shape[0], w // 2:w // 2 + win.shape[1]], h, w)
        compare(f"separable median {h}x{w}", run(wb, "sepmedian", src, old, h, w)[1], want)

        # Adaptive weighted median, wc 9 and b 0.25.
        mean, var = moments(win)
        ratio = np.where(mean == 0, 0.0, var / np.where(mean == 0, 1.0, mean))
        b = f32(0.25)
        weights = np.maximum(0, np.floor(9 - b * distances(h, w)[None, None, :] * ratio[..., None] + 0.5))
        compare(f"adaptive weighted median {h}x{w}", run(wb, "awmedian", src, old, h, w, 9, b)[1],
                place_inner(old, weighted_median(flat, weights.astype(np.int64)), h, w))

        # Weighted median: the centre 3 times.
        wt = np.ones(n, np.int64)
        wt[(h // 2) * w + w // 2] = 3
        compare(f"weighted median {h}x{w}", run(wb, "wmedian", src, old, h, w, 3)[1],
                place_inner(old, weighted_median(flat, np.broadcast_to(wt, flat.shape)), h, w))

        # Alpha-trimmed mean, t = 2.
        compare(f"alpha-trimmed {h}x{w}", run(wb, "atrimmed", src, old, h, w, 2)[1],
                place_inner(old, srt[..., 2:n - 2].sum(-1) // (n - 4), h, w))

        # Local adaptive filter, noise 200.
        noise = f32(200.0)
        y = np.where(var > noise, centre - (noise / np.where(var > 0, var, 1)) * (centre - mean), mean)
        compare(f"local adaptive {h}x{w}", run(wb, "localad", src, old, h, w, noise)[1],
                place_inner(old, round_half_up(y), h, w), loose=place_inner(np.zeros_like(old), half_way(y), h, w))
        if h % 2 == 1 and w % 2 == 1:
            ref = signal.wiener(block(src).astype(np.float64), mysize=(h, w), noise=noise)
            inner = np.clip(np.floor(ref[h // 2:h // 2 + win.shape[0], w // 2:w // 2 + win.shape[1]] + 0.5), 0, 255)
            compare(f"local adaptive {h}x{w} against wiener", run(wb, "localad", src, old, h, w, noise)[1],
                    place_inner(old, inner.astype(np.uint8), h, w), tolerance=1)

        # S.A.M: T 20, ca 0.8, cb 50, cc 10, bt 4, Min 30, Max 220.
        t_, ca, cb, cc, bt, lo, hi = f32(20), f32(0.8), f32(50), f32(10), f32(4), 30, 220
        out = np.zeros(win.shape[:2])
        for (k, l), _ in np.ndenumerate(out):
            s = srt[k, l]
            kept = s[(s > lo) & (s < hi)]
            if kept.size == 0:
                m, v = s[n // 2], 0.0
            else:
                m = kept[kept.size // 2]
                ks, ks2 = int(kept.sum()), int((kept * kept).sum())
                v = (kept.size * ks2 - ks * ks) / float(kept.size * kept.size)
            x = centre[k, l]
            if x <= lo or x >= hi or abs(float(x - m)) > t_:
                out[k, l] = m
            else:
                gain = 0.0 if (v < bt or v + cb <= 0) else min(1.0, max(0.0, ca * (v - cc) / (v + cb)))
                out[k, l] = m + gain * float(x - m)
        compare(f"S.A.M {h}x{w}", run(wb, "sam", src, old, h, w, t_, ca, cb, cc, bt, lo, hi)[1],
                place_inner(old, round_half_up(out), h, w), loose=place_inner(np.zeros_like(old), half_way(out), h, w))

        # Harmonic mean in exact fractions, rounded half up.
        hm = np.zeros(win.shape[:2], np.uint8)
        for (k, l), _ in np.ndenumerate(hm):
            vals = flat[k, l]
            if (vals == 0).any():
                continue
            y = fractions.Fraction(n) / sum(fractions.Fraction(1, int(x)) for x in vals)
            hm[k, l] = min(255, int(y + fractions.Fraction(1, 2)))
        dark = rng.integers(0, 6, size=(ROWS, COLS), dtype=np.uint8)  # ties and zeros
        compare(f"harmonic {h}x{w}", run(wb, "harmonic", src, old, h, w)[1], place_inner(old, hm, h, w))
        dwin = inner_windows(block(dark), h, w).reshape(win.shape[:2] + (n,))
        dm = np.zeros(win.shape[:2], np.uint8)
        for (k, l), _ in np.ndenumerate(dm):
            vals = dwin[k, l]
            if not (vals == 0).any():
                y = fractions.Fraction(n) / sum(fractions.Fraction(1, int(x)) for x in vals)
                dm[k, l] = int(y + fractions.Fraction(1, 2))
        compare(f"harmonic {h}x{w} on few levels", run(wb, "harmonic", dark, old, h, w)[1], place_inner(old, dm, h, w))

        # Optimal L-filter against lstsq, the reference an unrelated image.
        ref = rng.integers(0, 256, size=(ROWS, COLS), dtype=np.uint8)
        a, *_ = np.linalg.lstsq(srt.reshape(-1, n).astype(np.float64),
                                block(ref)[h // 2:h // 2 + win.shape[0], w // 2:w // 2 + win.shape[1]]
                                .reshape(-1).astype(np.float64), rcond=None)
        status, got = run(wb, "optimal", src, old, h, w, ref=ref)
        coef = np.fromfile(wb.path("out.raw.coef"), "<f4")
        check(status == 0 and np.allclose(coef, a, rtol=1e-4, atol=1e-5 * np.abs(a).max()),
              f"optimal L {h}x{w}: status {status}, coefficients differ by {np.abs(coef - a).max()}")
        y = srt @ a
        compare(f"optimal L {h}x{w}", got, place_inner(old, round_half_up(y), h, w),
                loose=place_inner(np.zeros_like(old), np.abs(y - np.floor(y) - 0.5) < 1e-4, h, w))

    # The odd square windows: line medians.
    for n in (3, 5, 7):
        win = inner_windows(block(src), n, n)
        z = line_medians(win)
        centre = win[..., n // 2, n // 2]
        compare(f"max median {n}", run(wb, "maxmedian", src, old, n, n)[1], place_inner(old, z.max(-1), n, n))
        compare(f"multistage median {n}", run(wb, "multistage", src, old, n, n)[1],
                place_inner(old, median3(centre, z.max(-1), z.min(-1)), n, n))
        compare(f"hybrid median {n}", run(wb, "hybrid", src, old, n, n)[1], place_inner(old, hybrid(win), n, n))

    # Adaptive L-filter: the definition in raster order.
    for n, mu in [(3, f32(0.5)), (4, f32(0.01))]:
        win = inner_windows(block(src), n, n)
        a = [1.0 / (n * n - 1)] * (n * n - 1)
        out = np.zeros(win.shape[:2], np.uint8)
        for k in range(win.shape[0]):
            for l in range(win.shape[1]):
                s = sorted(int(v) for v in win[k, l].reshape(-1))
                x = int(win[k, l, n // 2, n // 2])
                s.remove(x)
                part = [0.0, 0.0, 0.0, 0.0]
                for m, v in enumerate(s):
                    part[m % 4] += a[m] * v
                y = (part[0] + part[1]) + (part[2] + part[3])
                out[k, l] = 0 if not y > 0 else min(255, int(np.floor(y + 0.5)))
                g = mu * (x - y) / (1.0 + sum(v * v for v in s))
                for m, v in enumerate(s):
                    a[m] += g * v
        compare(f"adaptive L {n}", run(wb, "adaptl", src, old, n, n, mu)[1], place_inner(old, out, n, n))

    # Homomorphic filter against numpy.fft.
    for region, gl, gh, d0, c in [((2, 4, 34, 20), 0.5, 2.0, 8.0, 1.0), ((0, 0, 32, 32), 0.25, 1.5, 4.0, 2.0)]:
        g = np.log1p(block(src, region).astype(np.float64))
        rows, cols = g.shape
        du = np.minimum(np.arange(rows), rows - np.arange(rows))[:, None]
        dv = np.minimum(np.arange(cols), cols - np.arange(cols))[None, :]
        filt = gl + (gh - gl) * (1 - np.exp(-c * (du * du + dv * dv) / (d0 * d0)))
        e = np.expm1(np.fft.ifft2(np.fft.fft2(g) * filt).real)
        want = np.floor((e - e.min()) / (e.max() - e.min()) * 255 + 0.5).astype(np.uint8)
        status, got = run(wb, "homomorphic", src, old, 0, 0, f32(gl), f32(gh), f32(d0), f32(c), region=region)
        compare(f"homomorphic {region}", got, place_region(old, want, region), tolerance=1)
finish()
