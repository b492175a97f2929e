"""TGA files written by Pillow, bottom-left (its default) and top-left
(orientation 1), 24 and 32 bits, opened with "T&ga > &Color" through the
built program in batch mode: the three planes must be the picture Pillow
reads back from the same file."""

from veltra_peer import Workbench, check, finish, peer_args, skip_unless

np, Image = skip_unless("numpy", "PIL.Image")

args = peer_args()
rng = np.random.default_rng(20261226)
rows, cols = 29, 37

with Workbench(args.veltra, rows=rows + 3, cols=cols + 5) as wb:
    picture = rng.integers(0, 256, size=(rows, cols, 4), dtype=np.uint8)
    for mode in ("RGB", "RGBA"):
        for orientation in (-1, 1):
            name = f"pil-{mode}-{orientation}.tga"
            Image.fromarray(picture[:, :, :len(mode)], mode).save(wb.path(name), orientation=orientation)
            with open(wb.path(name), "rb") as f:
                header = f.read(18)
            check(header[2] == 2 and bool(header[17] & 0x20) == (orientation == 1),
                  f"{name}: Pillow wrote type {header[2]}, descriptor {header[17]:#x}")
            want = np.asarray(Image.open(wb.path(name)).convert("RGB"))
            shape = (rows + 3, cols + 5)
            lines = ["menu 202", f"dialog Open 601={name} ok", "dialog Choice1 701=0 ok"]
            for plane in range(3):
                lines += wb.save_bin(f"plane{plane}.raw", plane, shape)
            wb.batch(lines)
            for plane in range(3):
                got = wb.read_raw(f"plane{plane}.raw", shape)[:rows, :cols]
                bad = np.argwhere(got != want[:, :, plane])
                check(bad.size == 0, f"{name} plane {plane}: {len(bad)} pixels differ, "
                      f"first at {bad[0].tolist() if bad.size else None}")
finish()
