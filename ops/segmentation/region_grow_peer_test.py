"""Region growing ("Region G&row", seeds clicked while "REGIONGROW2" is
open) against skimage.segmentation.flood, through the built program in batch
mode. A seed alone, or seeds whose grey values lie 2t - 1 or more apart (so
no pixel can be claimed by two), grows over the 8-connected pixels of the
image's interior within t - 1 of its value, plus the pixels of the outer ring
within the threshold next to them; each region is painted with the integer
mean of its source pixels, everything else is 0."""

from veltra_peer import Workbench, check, finish, peer_args, skip_unless

np, segmentation, ndimage = skip_unless("numpy", "skimage.segmentation", "scipy.ndimage")

args = peer_args()
rng = np.random.default_rng(20261227)
rows, cols = 47, 59


def blocky(levels):
    """Random blocks of the given levels with a little noise."""
    small = rng.choice(levels, size=(rows // 6 + 1, cols // 6 + 1))
    img = np.kron(small, np.ones((6, 6), dtype=np.int64))[:rows, :cols]
    return np.clip(img + rng.integers(-3, 4, size=(rows, cols)), 0, 255).astype(np.uint8)


def expected(src, seeds, t):
    out = np.zeros(src.shape, dtype=np.uint8)
    inner = src[1:-1, 1:-1].astype(np.int16)
    ring = np.ones(src.shape, dtype=bool)
    ring[1:-1, 1:-1] = False
    for r, c in seeds:
        ref = int(src[r, c])
        mask = np.zeros(src.shape, dtype=bool)
        mask[r, c] = True
        if t >= 1 and not ring[r, c]:
            mask[1:-1, 1:-1] = segmentation.flood(inner, (r - 1, c - 1), connectivity=2, tolerance=t - 1)
            near = ndimage.binary_dilation(mask, structure=np.ones((3, 3), dtype=bool))
            mask |= ring & near & (np.abs(src.astype(np.int64) - ref) < t)
            for other in seeds:  # a seed is never claimed by another label
                if other != (r, c):
                    mask[other] = False
        out[mask] = src[mask].astype(np.int64).sum() // mask.sum()
    return out


cases = []
for _ in range(8):  # one seed anywhere in the interior, over any grey levels
    cases.append((blocky(rng.integers(0, 256, size=6)), [(int(rng.integers(1, rows - 1)),
                                                          int(rng.integers(1, cols - 1)))],
                  int(rng.integers(1, 70))))
for _ in range(6):  # seeds in three bands of grey values that cannot meet
    t = int(rng.integers(1, 40))
    src = blocky([40, 130, 220])
    seeds = []
    for band in rng.permutation([40, 130, 220])[:int(rng.integers(2, 4))]:
        r, c = int(rng.integers(1, rows - 1)), int(rng.integers(1, cols - 1))
        src[r, c] = band
        seeds.append((r, c))
    cases.append((src, seeds, t))
cases.append((blocky([90, 100]), [(0, 5), (20, 20)], 30))  # a seed on the ring grows nothing

with Workbench(args.veltra, rows=rows, cols=cols) as wb:
    for n, (src, seeds, t) in enumerate(cases):
        if len({tuple(s) for s in seeds}) < len(seeds):
            continue
        wb.write_raw("src.raw", src)
        wb.write_raw("old.raw", rng.integers(0, 256, size=src.shape, dtype=np.uint8))
        clicks = [f'  click "BW Buffer # 0" {c} {r}' for r, c in seeds]
        wb.batch([*wb.open_bin("src.raw", 0, src.shape), *wb.open_bin("old.raw", 1, src.shape),
                  "menu 332", "dialog Choice1 701=0 ok", "menu 392",
                  f"dialog REGIONGROW1 701=0 703=1 705={t} ok", "dialog REGIONGROW2", *clicks, "ok",
                  *wb.save_bin("grown.raw", 1, src.shape)])
        got = wb.read_raw("grown.raw", src.shape)
        want = expected(src, seeds, t)
        bad = np.argwhere(got != want)
        check(bad.size == 0, f"case {n} seeds {seeds} t {t}: {len(bad)} pixels differ, "
              f"first at {bad[0].tolist() if bad.size else None}")
finish()
