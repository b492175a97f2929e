"""The texture commands against scikit-image and numpy, through the built
program in batch mode, on random images and regions:

- the co-occurrence matrix (819, saved with 218) bit for bit against
  skimage's graycomatrix counts over the number of pairs, for displacements
  in every quadrant; its parameters (820) against graycoprops (contrast,
  ASM, homogeneity less the diagonal) and numpy (entropy, correlation);
- the difference histogram (815, dumped with 342) and its parameters (816)
  against numpy's bincount of the pair differences;
- the run-length parameters (818) of every direction against runs counted
  by numpy along rows, columns and both diagonals;
- the angular-radial distribution (821) against fftshift of |fft2|^2 and
  numpy's ring and sector sums of it."""

import math

from veltra_peer import Workbench, check, finish, peer_args, result_lines, skip_unless

np, feature = skip_unless("numpy", "skimage.feature")

args = peer_args()
rng = np.random.default_rng(20260116)


def values(row):
    """The numbers of a `result` line: every second field after the title."""
    return [float(v) for v in row[3::2]]


def close(got, want, rel, what, absolute=1e-6):
    ok = abs(got - want) <= absolute + rel * abs(want)
    check(ok, f"{what}: {got} against {want}")


def single_sum(got, terms, what):
    """A running single-precision sum of `terms` (kept in double here): within
    the rounding bound of one rounding per addition, (n - 1) * 2^-24 * sum |t|,
    and the half unit of the six decimals shown."""
    terms = np.asarray(terms, dtype=np.float64)
    nonzero = terms[terms != 0]
    bound = max(nonzero.size - 1, 1) * 2.0 ** -24 * np.abs(nonzero).sum() + 5e-7
    want = float(terms.sum())
    check(abs(got - want) <= bound, f"{what}: {got} against {want} (bound {bound:.3g})")


def read_dump(wb, name):
    fields = open(wb.path(name)).read().split()
    return np.array([float(v) for v in fields[1::2]])


def pairs(region, dx, dy):
    """First and second pixels of every pair of a region."""
    h, w = region.shape
    a = region[max(0, -dy):h - max(0, dy), max(0, -dx):w - max(0, dx)]
    b = region[max(0, -dy) + dy:h - max(0, dy) + dy, max(0, -dx) + dx:w - max(0, dx) + dx]
    return a.astype(np.int64), b.astype(np.int64)


def marginal_texts(region, dx, dy):
    """The mean and standard deviation of the row marginal, as typed into 820."""
    a, _ = pairs(region, dx, dy)
    marginal = np.bincount(a.ravel(), minlength=256) / a.size
    levels = np.arange(256)
    mean = float((levels * marginal).sum())
    sd = math.sqrt(float(((levels - mean) ** 2 * marginal).sum()))
    return f"{mean:.7g}", f"{sd:.7g}"


def runs(line):
    """(levels, lengths) of the runs of a 1-D array."""
    line = np.asarray(line)
    starts = np.concatenate(([0], np.flatnonzero(line[1:] != line[:-1]) + 1))
    lengths = np.diff(np.concatenate((starts, [line.size])))
    return line[starts], lengths


def run_matrix(region, direction, columns):
    h, w = region.shape
    if direction == 0:
        lines = list(region)
    elif direction == 90:
        lines = list(region.T)
    elif direction == 45:  # up and to the right: r + c constant
        lines = [np.flipud(region).diagonal(k) for k in range(-(h - 1), w)]
    else:  # up and to the left: r - c constant
        lines = [region.diagonal(k) for k in range(-(h - 1), w)]
    m = np.zeros((256, columns), dtype=np.int64)
    for line in lines:
        levels, lengths = runs(line)
        np.add.at(m, (levels, lengths - 1), 1)
    return m


# The matrix is saved through a float buffer of 256 x 256, which the file
# command writes only within the image size.
rows, cols = 256, 256
with Workbench(args.veltra, rows=rows, cols=cols) as wb:
    setup = ["menu 211", "dialog BUFFERS 104=1 107=1 ok"]
    for case in range(3):
        levels = [256, 6, 256][case]
        image = (rng.integers(0, levels, size=(rows, cols)) * (255 // (levels - 1))).astype(np.uint8)
        wb.write_raw("in.raw", image)
        r0, c0 = int(rng.integers(0, 100)), int(rng.integers(0, 100))
        r1, c1 = r0 + int(rng.integers(20, 150)), c0 + int(rng.integers(20, 150))
        region = image[r0:r1, c0:c1]
        displacements = [(1, 0), (-3, 2), (2, -3), (-1, -4), (0, 0), (5, 1)]
        directions = [0, 45, 90, 135]
        lines = [*wb.open_bin("in.raw", 0, image.shape), *setup, *wb.roi(r0, c0, r1, c1)]
        for n, (dx, dy) in enumerate(displacements):
            mean, sd = marginal_texts(region, dx, dy)
            lines += ["menu 819", f"dialog COOCCURR 701=0 703=0 806={dx} 807={dy} ok",
                      *wb.save_float(f"p{n}.flt", 0, (256, 256)),
                      "menu 820", f"dialog CORRGLCM 701={mean} 703={sd} ok", "dialog DISPLAYPARAM4 ok",
                      "menu 815", f"dialog GRAYHIST 701=0 806={dx} 807={dy} ok", "dialog SignDlg ok",
                      "menu 342", f"dialog DumpSignal 701=0 601=h{n}.txt ok",
                      "menu 816", "dialog DISPLAYPARAM2 ok"]
        for d in directions:
            lines += ["menu 817", f"dialog RUNLENGTH 701=0 703=0 705={d} ok", "menu 818", "dialog DISPLAYPARAM3 ok"]
        results = [r for r in result_lines(wb.batch(lines)) if r[0] == "result"]
        check(len(results) == 2 * len(displacements) + len(directions), f"case {case}: {len(results)} results")

        for n, (dx, dy) in enumerate(displacements):
            what = f"case {case} ({dx}, {dy})"
            glcm = feature.graycomatrix(region, distances=[math.hypot(dx, dy)], angles=[math.atan2(dy, dx)],
                                        levels=256, symmetric=False, normed=False)
            counts = glcm[:, :, 0, 0]
            a, b = pairs(region, dx, dy)
            np_pairs = np.float32(a.size)
            want = counts.astype(np.float32) / np_pairs
            got = wb.read_float(f"p{n}.flt", (256, 256))
            check(np.array_equal(got.view(np.uint32), want.view(np.uint32)),
                  f"{what}: matrix differs at {np.argwhere(got != want)[:3].tolist()}")

            P = want.astype(np.float64)  # the elements as the program holds them
            shown = values(results[2 * n])
            mean, sd = (float(np.float32(t)) for t in marginal_texts(region, dx, dy))
            # graycoprops normalises the counts itself; the inverse difference
            # moment is its homogeneity without the diagonal.
            props = {k: float(feature.graycoprops(glcm.astype(np.float64), k)[0, 0])
                     for k in ("contrast", "ASM", "homogeneity")}
            close(shown[0], props["contrast"], 1e-3, f"{what} contrast")
            close(shown[1], props["ASM"], 1e-3, f"{what} angular second moment", absolute=2e-6)
            close(shown[2], props["homogeneity"] - np.trace(counts) / a.size, 1e-3,
                  f"{what} inverse difference moment", absolute=2e-6)
            i, j = np.indices(P.shape)
            single_sum(shown[0], (i - j) ** 2 * P, f"{what} contrast")
            single_sum(shown[1], P * P, f"{what} angular second moment")
            single_sum(shown[2], np.where(i != j, P / ((i - j) ** 2 + 1), 0), f"{what} inverse difference moment")
            big = np.where(want > np.float32(0.00001), P, 0)
            single_sum(shown[3], -np.where(big > 0, big * np.log(np.where(big > 0, big, 1)), 0), f"{what} entropy")
            corr_terms = P * (i - mean) * (j - mean) / (np.float32(sd) * np.float32(sd))
            single_sum(shown[4], corr_terms, f"{what} correlation")

            d = np.abs(a - b).ravel()
            h = np.bincount(d, minlength=256) / a.size
            dumped = read_dump(wb, f"h{n}.txt")
            check(dumped.size == 512 and np.allclose(dumped[:256], h, atol=0.0005) and not dumped[256:].any(),
                  f"{what}: difference histogram")
            k = np.arange(256)
            hh = h[h > 0.00001]
            expected = [(k * k * h).sum(), (h * h).sum(), -(hh * np.log(hh)).sum(), (k * h).sum()]
            hf = (np.bincount(d, minlength=256).astype(np.float32) / np.float32(a.size)).astype(np.float64)
            hb = np.where(hf > 0.00001, hf, 1)
            terms = [k * k * hf, hf * hf, -np.where(hf > 0.00001, hf * np.log(hb), 0), k * hf]
            for name, got, w, t in zip(("contrast", "ASM", "entropy", "mean"), values(results[2 * n + 1]), expected,
                                   terms):
                close(got, w, 1e-3, f"{what} difference {name}", absolute=2e-6)
                single_sum(got, t, f"{what} difference {name}")

        for n, d in enumerate(directions):
            m = run_matrix(region, d, max(rows, cols)).astype(np.float64)
            s = m.sum()
            length = np.arange(1, m.shape[1] + 1, dtype=np.float64)
            want = [s, (m / length ** 2).sum() / s, (m * length ** 2).sum() / s, (m.sum(axis=1) ** 2).sum() / s,
                    (m.sum(axis=0) ** 2).sum() / s, s / (rows * cols)]
            got = values(results[2 * len(displacements) + n])
            for name, g, w in zip(("S", "SRE", "LRE", "GLD", "RLD", "RP"), got, want):
                close(g, w, 2e-6, f"case {case} direction {d} {name}")

side = 64
with Workbench(args.veltra, rows=side, cols=side) as wb:
    for case in range(2):
        image = rng.integers(0, 256, size=(side, side), dtype=np.uint8)
        if case == 1:
            image = (128 + 100 * np.sin(np.add.outer(np.arange(side) * 0.3, np.arange(side) * 0.7))).astype(np.uint8)
        wb.write_raw("in.raw", image)
        wb.batch([*wb.open_bin("in.raw", 0, image.shape), "menu 211", "dialog BUFFERS 104=2 ok",
                  "menu 821", "dialog PSRTHETA 701=0 703=0 705=1 ok", "dialog SignDlg ok",
                  *wb.save_float("ps.flt", 0, (side, side)),
                  "menu 342", "dialog DumpSignal 701=0 601=radial.txt ok",
                  "menu 342", "dialog DumpSignal 701=1 601=angular.txt ok"])
        spectrum = np.fft.fftshift(np.abs(np.fft.fft2(image.astype(np.float64))) ** 2)
        got = wb.read_float("ps.flt", (side, side)).astype(np.float64)
        scale = spectrum.max()
        check(np.abs(got - spectrum).max() <= 1e-5 * scale, f"821 case {case}: power spectrum off by "
              f"{np.abs(got - spectrum).max() / scale:.2e} of its largest value")

        half = side // 2
        dy, dx = np.indices((side, side)) - half
        rho = np.floor(np.sqrt(dx * dx + dy * dy)).astype(int)
        inside = rho <= half - 1
        radial = np.bincount(rho[inside], weights=got[inside], minlength=512)
        k = float(np.float32(256 * 0.1592356687898089))
        theta = np.where(dx != 0, np.arctan2(dy, dx) + 3.14159, np.where(dy > 0, 4.712385, 1.570796))
        sector = np.floor(theta * k).astype(int)
        sector[sector >= 256] = 0
        off_centre = inside & ((dx != 0) | (dy != 0))
        angular = np.bincount(sector[off_centre], weights=got[off_centre], minlength=512)
        for name, want in (("radial", radial), ("angular", angular)):
            dumped = read_dump(wb, f"{name}.txt")
            err = np.abs(dumped - want).max()
            check(dumped.size == 512 and err <= 1e-5 * want.max() + 0.001,
                  f"821 case {case}: {name} sums off by {err:.3g} (largest {want.max():.3g})")
finish()
