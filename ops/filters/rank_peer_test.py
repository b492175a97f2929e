"""The rank filters against scipy.ndimage: median, maximum and minimum over
odd and even windows, in a region away from the image border, through the
built program in batch mode. Inside the output rectangle every pixel must
equal scipy's; the band between it and the region's edge and everything
outside the region keep the destination's old pixels."""

from veltra_peer import Workbench, check, finish, peer_args, skip_unless

np, ndimage = skip_unless("numpy", "scipy.ndimage")

args = peer_args()
rng = np.random.default_rng(20261225)
rows, cols = 41, 57
# (command, scipy filter). Our window covers rows i - H/2 .. i - H/2 + H - 1,
# as scipy's window of size H with origin 0 does, for odd and even H.
cases = [(316, ndimage.median_filter), (315, ndimage.maximum_filter), (317, ndimage.minimum_filter)]
windows = [(3, 3), (5, 3), (4, 6), (7, 5)]
region = (4, 6, 37, 50)

with Workbench(args.veltra, rows=rows, cols=cols) as wb:
    src = rng.integers(0, 256, size=(rows, cols), dtype=np.uint8)
    old = rng.integers(0, 256, size=(rows, cols), dtype=np.uint8)
    wb.write_raw("src.raw", src)
    wb.write_raw("old.raw", old)
    for number, peer in cases:
        for h, w in windows:
            lines = [*wb.open_bin("src.raw", 0, src.shape), *wb.open_bin("old.raw", 1, old.shape),
                     *wb.roi(*region), f"menu {number}",
                     f"dialog Choice2WD 701=0 703=1 806={w} 807={h} ok",
                     "roi all", *wb.save_bin("out.raw", 1, src.shape)]
            wb.batch(lines)
            got = wb.read_raw("out.raw", src.shape)
            want = old.copy()
            r0, c0, r1, c1 = region
            full = peer(src[r0:r1, c0:c1], size=(h, w), mode="nearest")
            i0, j0, i1, j1 = r0 + h // 2, c0 + w // 2, r1 - h // 2, c1 - w // 2
            want[i0:i1, j0:j1] = full[h // 2:h // 2 + i1 - i0, w // 2:w // 2 + j1 - j0]
            bad = np.argwhere(got != want)
            check(bad.size == 0, f"command {number} window {h}x{w}: {len(bad)} pixels differ, "
                  f"first at {bad[0].tolist() if bad.size else None}")
finish()
