"""Pyramids, thinning and moments against scikit-image, OpenCV and SciPy,
through the test-only driver (each routine on the whole image):
- the packed pyramid: every level the 2 x 2 maximum (block_reduce) of the
  level before, an odd last row and column left out, packed side by side;
- two-pass thinning: OpenCV's Zhang-Suen thinning of the image turned by 180
  degrees begins with the sub-iteration ours begins with, so on smooth blobs
  the two agree; on noise ours may stop after a scan that marks nothing where
  the other sub-iteration would still remove pixels, and OpenCV applied to our
  result gives OpenCV's result;
- one-pass thinning keeps the number of 8-connected objects and of
  4-connected background parts, and a second call changes nothing;
- moments: the central moments of orders 2 and 3 against cv2.moments within
  1e-9 relative; Find char.'s area, integer centre and mass exactly; the
  moment features within single precision."""

from veltra_peer import Workbench, check, finish, peer_args, skip_unless

np, ndimage, measure, cv2 = skip_unless("numpy", "scipy.ndimage", "skimage.measure", "cv2")

args = peer_args()
rng = np.random.default_rng(20261227)


def blobs(rows, cols, smooth=4.0, level=0.0):
    field = ndimage.gaussian_filter(rng.standard_normal((rows, cols)), smooth, mode="wrap")
    return (field > level).astype(np.uint8)


def noise(rows, cols, p=0.5):
    return (rng.random((rows, cols)) < p).astype(np.uint8)


def packed_pyramid(img):
    n = img.shape[0]
    out = np.zeros((n, n), np.uint8)
    level, col = img, 0
    while level.shape[0] >= 2:
        m = level.shape[0] // 2
        level = measure.block_reduce(level[:2 * m, :2 * m], (2, 2), np.max)
        out[:m, col:col + m] = level
        col += m
    return out


def zhang_suen(img):
    turned = np.ascontiguousarray(img[::-1, ::-1] * 255)
    return (cv2.ximgproc.thinning(turned, thinningType=cv2.ximgproc.THINNING_ZHANGSUEN)[::-1, ::-1] > 0).astype(
        np.uint8)


def parts(img):
    objects = ndimage.label(img, structure=np.ones((3, 3)))[1]
    background = ndimage.label(img == 0)[1]
    return objects, background


with Workbench(args.veltra) as wb:
    def run(*what):
        return wb.driver(args.driver, *what)

    # ---- Packed pyramid
    for n in (64, 50, 37, 3):
        img = noise(n, n, 0.05)
        wb.write_raw("in.raw", img)
        run("pyramid", n, "in.raw", "out.raw")
        got = wb.read_raw("out.raw", (n, n))
        want = packed_pyramid(img)
        check(np.array_equal(got, want), f"pyramid of side {n}: {np.count_nonzero(got != want)} pixels differ")

    # ---- Thinning
    rows, cols = 72, 90
    if not hasattr(cv2, "ximgproc"):
        print("skipped: cv2.ximgproc is missing for the thinning peer")
    for kind in ("blobs", "thick blobs", "noise", "sparse noise"):
        img = {"blobs": lambda: blobs(rows, cols), "thick blobs": lambda: blobs(rows, cols, 8.0, -0.02),
               "noise": lambda: noise(rows, cols), "sparse noise": lambda: noise(rows, cols, 0.2)}[kind]()
        wb.write_raw("in.raw", img)
        run("thin2", rows, cols, "in.raw", "two.raw")
        two = wb.read_raw("two.raw", (rows, cols))
        if hasattr(cv2, "ximgproc"):
            peer = zhang_suen(img)
            if kind.endswith("blobs"):
                check(np.array_equal(two, peer),
                      f"two pass on {kind}: {np.count_nonzero(two != peer)} pixels differ from OpenCV")
            else:
                check(bool(np.all(two >= peer)), f"two pass on {kind} removed a pixel OpenCV keeps")
                check(np.array_equal(zhang_suen(two), peer), f"OpenCV after two pass on {kind}")
        run("thin1", rows, cols, "in.raw", "one.raw")
        one = wb.read_raw("one.raw", (rows, cols))
        check(bool(np.all(one <= img)), f"one pass on {kind} added a pixel")
        check(parts(one) == parts(img), f"one pass on {kind}: parts {parts(img)} became {parts(one)}")
        run("thin1", rows, cols, "one.raw", "again.raw")
        check(np.array_equal(wb.read_raw("again.raw", (rows, cols)), one), f"one pass again on {kind}")

    # ---- Moments
    for rows, cols, kind in [(64, 80, "blobs"), (57, 41, "noise"), (96, 128, "blobs")]:
        img = blobs(rows, cols, 6.0, 0.1) if kind == "blobs" else noise(rows, cols, 0.3)
        grey = img * rng.integers(1, 256, size=img.shape, dtype=np.uint8)
        t = 60
        wb.write_raw("bin.raw", img)
        wb.write_raw("grey.raw", grey)
        case = f"{rows}x{cols} {kind}"
        lines = {}
        for name in ("bin.raw", "grey.raw"):
            for line in run("moments", rows, cols, t, name).splitlines():
                f = line.split()
                lines[(name, f[0]) if f[0] != "central" else (name, f[0], int(f[1]), int(f[2]))] = \
                    [float(v) for v in f[1 if f[0] != "central" else 3:]]
        m = cv2.moments(img, False)
        for p, q in [(2, 0), (1, 1), (0, 2), (3, 0), (2, 1), (1, 2), (0, 3)]:
            got = lines[("bin.raw", "central", p, q)][0]
            want = m[f"mu{p}{q}"]
            scale = m["m00"] * (rows * rows + cols * cols) ** ((p + q) / 2) * 1e-6
            check(abs(got - want) <= 1e-9 * max(abs(want), scale),
                  f"{case}: mu{p}{q} {got!r} against OpenCV's {want!r}")
        raw = lines[("bin.raw", "raw")]
        check(raw == [m["m00"], m["m10"], m["m01"]], f"{case}: m00 m10 m01 {raw} against OpenCV's")
        # Find char. on the grey image: the pixels above t.
        mask = (grey > t).astype(np.uint8)
        mm = cv2.moments(mask, True)
        n = int(mm["m00"])
        area, x, y, orientation, mass = lines[("grey.raw", "find")]
        want = [n, int(mm["m10"]) // n, int(mm["m01"]) // n, cv2.moments(grey * mask, False)["m00"]]
        check([area, x, y, mass] == want, f"{case}: find char {[area, x, y, mass]} against {want}")
        ys, xs = np.nonzero(mask)
        dx, dy = xs - want[1], ys - want[2]
        deg = np.degrees(0.5 * np.arctan2(2.0 * np.sum(dx * dy), np.sum(dx * dx) - np.sum(dy * dy)))
        check(abs(orientation - deg) < 1e-4, f"{case}: find char orientation {orientation} against {deg}")
        # Moment features from OpenCV's moments.
        mu20, mu02, mu11 = m["mu20"], m["mu02"], m["mu11"]
        th = 0.5 * np.arctan2(2 * mu11, mu20 - mu02)
        a = mu02 * np.cos(th) ** 2 + mu20 * np.sin(th) ** 2 - mu11 * np.sin(2 * th)
        b = mu02 * np.sin(th) ** 2 + mu20 * np.cos(th) ** 2 + mu11 * np.cos(2 * th)
        want = [m["m00"], m["m10"] / m["m00"], m["m01"] / m["m00"], th, np.sqrt(a / b) if a > 0 and b > 0 else 0.0,
                ((mu02 - mu20) ** 2 + 4 * mu11) / m["m00"], mu20 + mu02]
        got = lines[("bin.raw", "features")]
        check(np.allclose(got, want, rtol=2e-6, atol=1e-6), f"{case}: features {got} against {want}")
finish()
