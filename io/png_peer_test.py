"""PNG files saved with "Save > &Image..." and "Color I&mage..." through the
built program in batch mode, read back by Pillow and by OpenCV: both must
give the buffers' pixels, for grey and colour pictures that Huffman coding
packs (smooth ones with a little noise), noise that is stored as it is,
sizes from one pixel up, and colour rows wider than one IDAT chunk."""

from veltra_peer import Workbench, check, finish, peer_args, skip_unless

np, Image, cv2 = skip_unless("numpy", "PIL.Image", "cv2")

args = peer_args()
rng = np.random.default_rng(20260521)


def photo(rows, cols):
    r, c = np.mgrid[0:rows, 0:cols]
    smooth = 128 + 90 * np.sin(r * 0.05) * np.cos(c * 0.04)
    return np.clip(smooth + rng.integers(-4, 5, size=(rows, cols)), 0, 255).astype(np.uint8)


for rows, cols in ((1, 1), (3, 7), (257, 129), (2, 25000)):
    shape = (rows, cols)
    with Workbench(args.veltra, rows=rows, cols=cols) as wb:
        # Grey-level buffer 0 smooth, 1 noise; colour buffer 1 (planes 3, 4, 5) smooth.
        planes = {0: photo(rows, cols), 1: rng.integers(0, 256, size=shape, dtype=np.uint8)}
        for k in range(3):
            planes[3 + k] = np.roll(photo(rows, cols), 5 * k, axis=1)
        lines = []
        for buffer, picture in planes.items():
            wb.write_raw(f"in{buffer}.raw", picture)
            lines += wb.open_bin(f"in{buffer}.raw", buffer, shape)
        saves = {"grey.png": (226, 0), "noise.png": (226, 1), "colour.png": (232, 1)}
        for name, (menu, number) in saves.items():
            lines += [f"menu {menu}", f"dialog SAVEIMAGE 701={number} 705=90 601={name} ok"]
        wb.batch(lines)
        wants = {"grey.png": planes[0], "noise.png": planes[1],
                 "colour.png": np.dstack([planes[3], planes[4], planes[5]])}
        for name, want in wants.items():
            label = f"{rows} x {cols} {name}"
            pil = np.asarray(Image.open(wb.path(name)))
            check(pil.shape == want.shape and (pil == want).all(), f"{label}: Pillow reads other pixels")
            cv = cv2.imread(wb.path(name), cv2.IMREAD_UNCHANGED)
            if cv is not None and cv.ndim == 3:
                cv = cv[:, :, ::-1]  # OpenCV gives BGR
            check(cv is not None and cv.shape == want.shape and (cv == want).all(),
                  f"{label}: OpenCV reads other pixels")
finish()
