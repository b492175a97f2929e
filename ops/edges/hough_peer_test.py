"""The Hough accumulator against skimage.transform.hough_line, through the
test-only driver. On an image whose diagonal D is whole, with R = 2D + 1 bins,
bin j is the distance j - D, which is skimage's distance row j; our angle
theta_k is skimage's pi/2 - theta_k (its rho is cos t x + sin t y, ours
sin theta x + cos theta y). Our votes are in single precision, skimage's in
double: only a vote within 1e-4 of a bin edge may land in the neighbouring
bin. Every angle row holds one vote per pixel equal to 1."""

from veltra_peer import Workbench, check, finish, peer_args, skip_unless

np, transform = skip_unless("numpy", "skimage.transform")

args = peer_args()
rng = np.random.default_rng(20261226)
EDGE = 1e-4


def edge_image(rows, cols, kind):
    img = np.zeros((rows, cols), np.uint8)
    if kind == "noise":
        img[rng.random((rows, cols)) < 0.08] = 1
    else:
        # A few straight lines at random angles, and sparse noise.
        for _ in range(4):
            t = rng.uniform(0, np.pi)
            r = rng.uniform(-0.3, 0.3) * min(rows, cols)
            s = np.arange(-2 * (rows + cols), 2 * (rows + cols)) * 0.5
            y = np.round(rows / 2 + r * np.cos(t) + s * np.sin(t)).astype(int)
            x = np.round(cols / 2 - r * np.sin(t) + s * np.cos(t)).astype(int)
            keep = (y >= 0) & (y < rows) & (x >= 0) & (x < cols)
            img[y[keep], x[keep]] = 1
        img[rng.random((rows, cols)) < 0.01] = 1
    return img


with Workbench(args.veltra) as wb:
    # (rows, cols) with a whole diagonal: 80, 65 and 100.
    for rows, cols in [(48, 64), (33, 56), (60, 80)]:
        d = int(round(np.hypot(rows, cols)))
        bins = 2 * d + 1
        for angles in (181, 46):
            wb.driver(args.driver, "tables", angles, "ab.raw")
            ab = wb.read_float("ab.raw", (2, angles))
            k = np.arange(angles)
            ours_theta = (k / (angles - 1) * 180.0 - 90.0) * float(np.float32(0.017453))
            theta = np.pi / 2 - ours_theta
            check(np.allclose(ab[0], np.cos(ours_theta), atol=1e-7) and
                  np.allclose(ab[1], np.sin(ours_theta), atol=1e-7), f"tables of {angles} angles")
            for kind in ("lines", "noise"):
                img = edge_image(rows, cols, kind)
                wb.write_raw("in.raw", img)
                wb.driver(args.driver, "hough", rows, cols, angles, bins, "in.raw", "acc.raw")
                acc = wb.read_raw("acc.raw", (angles, bins), "<i4").astype(np.int64)
                peer, _, dist = transform.hough_line(img, theta=theta)
                check(dist[0] == -d and len(dist) == bins, f"skimage distances for {rows}x{cols}")
                peer = peer.T.astype(np.int64)
                case = f"{rows}x{cols} {kind}, {angles} angles"
                ys, xs = np.nonzero(img)
                check(bool(np.all(acc.sum(axis=1) == len(xs))), f"{case}: a row does not hold every pixel")
                # rho of every pixel at every angle, in double; the pixels near a bin edge.
                rho = np.outer(np.cos(theta), xs) + np.outer(np.sin(theta), ys)
                near = np.abs((rho + 0.5) - np.round(rho + 0.5)) < EDGE
                for a in range(angles):
                    diff = acc[a] - peer[a]
                    if not diff.any():
                        continue
                    edges = np.round(rho[a][near[a]] + 0.5).astype(int) + d  # the bins on either side
                    allowed = np.zeros(bins, bool)
                    allowed[np.clip(edges, 0, bins - 1)] = True
                    allowed[np.clip(edges - 1, 0, bins - 1)] = True
                    ok = (np.abs(diff).sum() <= 2 * near[a].sum()) and not (diff[~allowed]).any()
                    check(ok, f"{case}, angle {a}: {np.abs(diff).sum()} votes moved, "
                          f"{near[a].sum()} near an edge, bins {np.nonzero(diff)[0].tolist()[:8]}")
finish()
