"""The block DCT commands against scipy.fft, through the built program in
batch mode. "&DCT" (364) cuts the image into B x B blocks from the top-left
corner, the blocks at the bottom and right being as large as what is left;
every block's coefficients (saved with 218) must equal scipy's type-II DCT
of that block (norm=None: 4 * sum x cos cos in two dimensions). "In&verse DCT"
(365) on scipy's coefficients of an image (read with 217) must give that
image back exactly."""

from veltra_peer import Workbench, check, finish, peer_args, skip_unless

np, sfft = skip_unless("numpy", "scipy.fft")

args = peer_args()
rng = np.random.default_rng(20260418)
rows, cols = 40, 56


def blockwise(image, b, transform):
    out = np.zeros(image.shape, dtype=np.float64)
    for r in range(0, image.shape[0], b):
        for c in range(0, image.shape[1], b):
            out[r:r + b, c:c + b] = transform(image[r:r + b, c:c + b].astype(np.float64))
    return out


with Workbench(args.veltra, rows=rows, cols=cols) as wb:
    image = rng.integers(0, 256, size=(rows, cols), dtype=np.uint8)
    wb.write_raw("image.raw", image)
    floats = ["menu 211", "dialog BUFFERS 104=2 ok"]
    for b in (1, 4, 8, 16, 32):
        want = blockwise(image, b, lambda x: sfft.dctn(x, type=2, norm=None))
        wb.batch([*floats, *wb.open_bin("image.raw", 0, image.shape), "menu 364",
                  f"dialog DCT 701=0 703=0 705={b} ok", *wb.save_float("coef.flt", 0, image.shape)])
        got = wb.read_float("coef.flt", image.shape)
        err = np.abs(got - want).max() / np.abs(want).max()
        check(err < 1e-5, f"364 block {b}: largest difference {err:.3g} of the largest coefficient")

        wb.write_raw("scipy.flt", want.astype(np.float32))
        wb.batch([*floats, *wb.open_float("scipy.flt", 1, image.shape), "menu 365",
                  f"dialog IDCT 701=1 703=1 705={b} ok", *wb.save_bin("back.raw", 1, image.shape),
                  *wb.save_float("after.flt", 1, image.shape)])
        back = wb.read_raw("back.raw", image.shape)
        bad = np.argwhere(back != image)
        check(bad.size == 0, f"365 block {b}: {len(bad)} pixels differ, first at "
              f"{bad[0].tolist() if bad.size else None}")
        check(np.array_equal(wb.read_float("after.flt", image.shape), want.astype(np.float32)),
              f"365 block {b}: the coefficients changed")
finish()
