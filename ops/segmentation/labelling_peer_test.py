"""Connected-component labelling ("&Count items") against scipy.ndimage.label
with 8-connectivity, through the built program in batch mode: random binary
images of several densities, over the whole image and over a region of
interest. Both number components in the raster order of their first pixel.
The label image must hold scipy's labels 1..255 over the region (0 for
background and for components past the 255th) and its old pixels outside;
vector 0 the sizes; the source the components past the 255th only; the box
the count."""

from veltra_peer import Workbench, check, finish, peer_args, result_lines, skip_unless

np, ndimage = skip_unless("numpy", "scipy.ndimage")

args = peer_args()
rng = np.random.default_rng(20261226)
rows, cols = 53, 67
regions = [(0, 0, rows, cols), (4, 7, 49, 60), (0, 9, 31, cols)]
cases = [(density, region) for density in (0.15, 0.45, 0.7) for region in regions]

cut_off_seen = False
with Workbench(args.veltra, rows=rows, cols=cols) as wb:
    for density, (r0, c0, r1, c1) in cases:
        src = (rng.random((rows, cols)) < density).astype(np.uint8)
        old = rng.integers(0, 256, size=(rows, cols), dtype=np.uint8)
        wb.write_raw("src.raw", src)
        wb.write_raw("old.raw", old)
        out = wb.batch([*wb.open_bin("src.raw", 0, src.shape), *wb.open_bin("old.raw", 1, old.shape),
                        *wb.roi(r0, c0, r1, c1), "menu 352", "dialog COUNT 701=0 703=1 ok", "roi all",
                        *wb.save_bin("labels.raw", 1, src.shape), *wb.save_bin("left.raw", 0, src.shape),
                        "menu 342", "dialog DumpSignal 701=0 601=sizes.txt ok"])
        what = f"density {density} region {(r0, c0, r1, c1)}"
        labels = wb.read_raw("labels.raw", src.shape)
        left = wb.read_raw("left.raw", src.shape)
        with open(wb.path("sizes.txt")) as f:
            sizes = np.array([float(v) for v in f.read().split()[1::2]])

        peer, total = ndimage.label(src[r0:r1, c0:c1], structure=np.ones((3, 3)))
        kept = min(total, 255)
        want = old.copy()
        want[r0:r1, c0:c1] = np.where(peer <= 255, peer, 0)
        bad = np.argwhere(labels != want)
        check(bad.size == 0, f"{what}: {len(bad)} labels differ, first at {bad[0].tolist() if bad.size else None}")

        want_left = src.copy()
        want_left[r0:r1, c0:c1] = np.where(peer > 255, 1, 0)
        check(np.array_equal(left, want_left), f"{what}: the source left over differs")

        want_sizes = np.zeros(512)
        want_sizes[:kept] = np.bincount(peer.ravel(), minlength=kept + 1)[1:kept + 1]
        check(np.array_equal(sizes, want_sizes),
              f"{what}: sizes differ at {np.flatnonzero(sizes != want_sizes)[:5].tolist()}")

        boxes = [r for r in result_lines(out) if r[0] == "message" and r[2].startswith("Number of")]
        text = f"Number of objects: {kept}" + ("\nMore objects were left in the source image" if total > 255 else "")
        check(len(boxes) == 1 and boxes[0][2] == text, f"{what}: box {boxes}, expected {text!r}")
        cut_off_seen = cut_off_seen or total > 255
check(cut_off_seen, "no case had more than 255 components")
finish()
