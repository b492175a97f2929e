"""Runs over files through the built program: a folder of generated images
through a macro that opens ${in}, filters, measures and saves
${out}/${name}.raw, with --jobs 1 and --jobs 4, against single runs of the
same macro with the values written in (noise included, so that nothing of
one file's run reaches the next in a worker); a damaged file, a line that fails for
one file only, a worker killed by a signal and a file past --timeout; the
results table read back with Python's csv module; the progress on a terminal;
a start-up that fails; PNG files through the same kind of macro."""

import csv
import os
import re
import signal
import threading
import time

from veltra_peer import Workbench, check, finish, peer_args, quote, result_lines, skip_unless

args = peer_args()
np, PIL = skip_unless("numpy", "PIL")
from PIL import Image

ROWS, COLS = 16, 24
MACRO = [
    "menu 200",
    "dialog Open 601=${in} ok",
    f"dialog FromBin 701=0 745={COLS} 747={ROWS} ok",
    "menu 399                # the skeleton refuses an image that is not binary",
    "dialog Choice2 701=0 703=2 ok",
    "menu 316",
    "dialog Choice2WD 701=0 703=1 806=3 807=3 ok",
    "menu 321                # noise that starts afresh with every file",
    "dialog Gauss 701=1 703=1 705=4 ok",
    "menu 814",
    "dialog CHOICE1 701=1 ok",
    "dialog DISPLAYPARAM1 ok",
    "menu 203",
    f"dialog TOBIN 701=1 745={COLS} 747={ROWS} 601=${{out}}/${{name}}.raw ok",
]
LABELS = ["Mean Value.........", "Variance..............", "Skewness.............",
          "Kurtosis...............", "Entropy................"]


def literal(lines, values):
    """The macro with each variable's value written in, quoted as a macro quotes."""
    out = []
    for line in lines:
        for name, value in values.items():
            line = line.replace("${" + name + "}", quote(value))
        out.append(line)
    return out


def read_csv(wb, name):
    with open(wb.path(name), newline="") as f:
        return list(csv.reader(f))


def progress(stderr):
    """{file: "ok" or the failure} from the lines of a run without a terminal."""
    done = {}
    for line in stderr.splitlines():
        m = re.match(r"\[\s*\d+/\d+\] (.*?): (.*)$", line)
        if m:
            done[m.group(1)] = m.group(2)
    return done


def worker_holding(parent, path, seconds=20):
    """The pid of the child of `parent` that has `path` open."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                if ppid != parent:
                    continue
                for fd in os.listdir(f"/proc/{pid}/fd"):
                    if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                        return int(pid)
            except (OSError, ValueError, IndexError):
                continue
        time.sleep(0.01)
    return None


rng = np.random.default_rng(23)
with Workbench(args.veltra, rows=ROWS, cols=COLS, buffers=6) as wb:
    wb.write_text("m.vmc", "\n".join(MACRO) + "\n")
    os.mkdir(wb.path("in dir"))
    names = ["f01", "f02", "f03", "f04", 'dam,aged "x"', "f05", "grey", "f06", "f07", "f08", "f09", "f10"]
    files = [f"in dir/{n}.raw" for n in names]
    images = {}
    for f, n in zip(files, names):
        if n == 'dam,aged "x"':
            wb.write_text(f, "x" * 100)
            continue
        img = rng.integers(0, 2 if n != "grey" else 256, size=(ROWS, COLS), dtype=np.uint8)
        images[f] = img
        wb.write_raw(f, img)
    good = [f for f in files if f in images and "grey" not in f]
    failures = {files[4]: 'm.vmc:1: the command failed: "in dir/dam,aged \\"x\\".raw holds only 100 of the 384 '
                          'bytes asked for:\\nthe rest of the buffer is unchanged."',
                files[6]: 'm.vmc:4: the command failed: "Image is not Binary"'}

    # The same folder with one job and with four (the list from standard input).
    one = wb.run(["--batch", "m.vmc", "--jobs", "1", "--out", "out 1", "--results", "one.csv", "--each", *files],
                 expect_status=2)
    four = wb.run(["--batch", "m.vmc", "--jobs=4", "--out", "out 4", "--results", "four.csv", "--each-from", "-"],
                  expect_status=2, stdin="".join(f + "\n" for f in files))
    for run in (one, four):
        done = progress(run.stderr)
        check(sorted(done) == sorted(files), f"progress names every file once: {run.stderr}")
        for f in files:
            check(done.get(f) == failures.get(f, "ok"), f"{f}: {done.get(f)!r}")
        check(run.stderr.rstrip().endswith("10 ran, 2 failed"), f"summary: {run.stderr}")
    check(one.stdout == four.stdout, f"outputs in list order:\n{one.stdout}\n---\n{four.stdout}")
    check(one.stdout.startswith('file "in dir/f01.raw"\nresult "Histogram Parameters" '), one.stdout[:200])
    check(read_csv(wb, "one.csv") == read_csv(wb, "four.csv"), "the tables of one and four jobs")
    check(sorted(os.listdir(wb.path("out 4"))) == sorted(os.path.basename(f) for f in good),
          f"outputs: {os.listdir(wb.path('out 4'))}")

    # Each output as a single run of the macro with the values written in
    # gives it, its printed values as the table has them.
    table = read_csv(wb, "four.csv")
    check(table[0] == ["file", "line", "title", "label", "value"], f"header {table[0]}")
    rows = {}
    for row in table[1:]:
        rows.setdefault(row[0], []).append(row[1:])
    check(list(rows) == [f for f in files], f"rows in list order: {list(rows)}")
    os.mkdir(wb.path("single"))
    for f in good:
        name = os.path.basename(f)[:-4]
        wb.write_text("single.vmc", "\n".join(literal(MACRO, {"in": f, "out": "single", "name": name})) + "\n")
        out = wb.run(["--batch", "single.vmc", "--results", "single.csv"]).stdout
        check(read_csv(wb, "single.csv")[1:] == [[""] + r for r in rows[f]],
              f"single run table {read_csv(wb, 'single.csv')}")
        mine = open(wb.path(f"out 4/{name}.raw"), "rb").read()
        check(mine == open(wb.path(f"single/{name}.raw"), "rb").read(), f"{f}: output of the single run")
        check(mine == open(wb.path(f"out 1/{name}.raw"), "rb").read(), f"{f}: one job and four")
        printed = result_lines(out)
        check(len(printed) == 1 and printed[0][:2] == ["result", "Histogram Parameters"], f"{f}: {out}")
        expected = [["10", "Histogram Parameters", label, value]
                    for label, value in zip(printed[0][2::2], printed[0][3::2])]
        check(rows[f] == expected and [r[2] for r in expected] == LABELS, f"{f}: rows {rows[f]}")
    for f, line in ((files[4], "1"), (files[6], "4")):
        box = failures[f].split('failed: "', 1)[1][:-1].replace('\\"', '"').replace("\\n", "\n")
        check(rows[f] == [[line, "VELTRA for Windows", "", box]], f"{f}: rows {rows[f]}")

    # A worker killed by a signal and a file past the time limit: each told
    # with its file and line, every other file done.
    for n in ("kill me", "hang"):
        os.mkfifo(wb.path(f"in dir/{n}.raw"))
    batch = ["in dir/f01.raw", "in dir/kill me.raw", "in dir/f02.raw", "in dir/hang.raw", "in dir/f03.raw"]
    p = wb.popen(["--batch", "m.vmc", "--jobs", "2", "--timeout", "4", "--out", "out k", "--each", *batch],
                 stdout=open(wb.path("k.out"), "w"), stderr=open(wb.path("k.err"), "w"))
    fifo = wb.path("in dir/kill me.raw")
    writer = []  # the open returns once the worker has the pipe open too
    opened = threading.Thread(target=lambda: writer.append(open(fifo, "wb")), daemon=True)
    opened.start()
    opened.join(30)
    victim = worker_holding(p.pid, fifo)
    check(victim is not None, "a worker reads the pipe")
    if victim:
        os.kill(victim, signal.SIGKILL)
    status = p.wait(60)
    for w in writer:
        w.close()
    err = open(wb.path("k.err")).read()
    done = progress(err)
    check(status == 2, f"exit {status}: {err}")
    check(done.get("in dir/kill me.raw") == "m.vmc:1: the run ended with signal 9 (Killed)", err)
    check(done.get("in dir/hang.raw") == "m.vmc:1: the run took longer than 4 s (--timeout)", err)
    for f in ("f01", "f02", "f03"):
        check(done.get(f"in dir/{f}.raw") == "ok", err)
        check(open(wb.path(f"out k/{f}.raw"), "rb").read() == open(wb.path(f"out 1/{f}.raw"), "rb").read(),
              f"{f} after a killed worker")
    check(err.rstrip().endswith("3 ran, 2 failed"), err)

    # On a terminal: one line of progress, redrawn, and the summary.
    master, slave = os.openpty()
    p = wb.popen(["--batch", "m.vmc", "--jobs", "2", "--out", "out t", "--each", *good[:4]],
                 stdout=open(os.devnull, "w"), stderr=slave)
    os.close(slave)
    seen = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    os.close(master)
    check(p.wait(60) == 0, "terminal run")
    text = seen.decode(errors="replace")
    check("\r\x1b[Kveltra: [" in text and "/4 files, 0 failed" in text, repr(text))
    check("[1/4]" not in text and text.rstrip().endswith("every file ran"), repr(text))

# PNG files in the same way: opened by "&Image...", filtered, saved raw; one
# cut short fails at its open line.
with Workbench(args.veltra, rows=ROWS, cols=COLS, buffers=6) as wb:
    png = [
        "menu 225",
        "dialog Open 601=${in} ok",
        "dialog Choice1 701=0 ok",
        "menu 316",
        "dialog Choice2WD 701=0 703=1 806=5 807=3 ok",
        "menu 203",
        f"dialog TOBIN 701=1 745={COLS} 747={ROWS} 601=${{out}}/${{name}}.raw ok",
    ]
    wb.write_text("png.vmc", "\n".join(png) + "\n")
    files = [f"p{i}.png" for i in range(6)]
    for f in files:
        Image.fromarray(rng.integers(0, 256, size=(ROWS, COLS), dtype=np.uint8), "L").save(wb.path(f))
    with open(wb.path(files[0]), "rb") as whole, open(wb.path("cut.png"), "wb") as cut:
        cut.write(whole.read()[:60])
    files.insert(3, "cut.png")
    runs = [wb.run(["--batch", "png.vmc", "--jobs", str(j), "--out", f"png {j}", "--each", *files],
                   expect_status=2) for j in (1, 4)]
    for run in runs:
        done = progress(run.stderr)
        check(done.get("cut.png", "").startswith('png.vmc:1: the command failed: "cut.png cannot be read.'),
              f"cut.png: {run.stderr}")
        check(all(done.get(f) == "ok" for f in files if f != "cut.png"), run.stderr)
    for f in files[:2]:
        name = f[:-4]
        wb.write_text("single.vmc", "\n".join(literal(png, {"in": f, "out": ".", "name": name})) + "\n")
        wb.run(["--batch", "single.vmc"])
        single = open(wb.path(f"{name}.raw"), "rb").read()
        check(len(single) == ROWS * COLS, f"{f}: single run output")
        for j in (1, 4):
            check(open(wb.path(f"png {j}/{name}.raw"), "rb").read() == single, f"{f}: {j} jobs and a single run")
    check(runs[0].stdout == runs[1].stdout, "PNG outputs in list order")

# A start-up that fails stops the run before any file: status 1.
with Workbench(args.veltra, rows=ROWS, cols=COLS, buffers=1) as wb:
    wb.write_text("m.vmc", "\n".join(MACRO) + "\n")
    run = wb.run(["--batch", "m.vmc", "--each", "a.raw", "b.raw"], expect_status=1)
    check("m.vmc: the program could not start: " in run.stderr, run.stderr)
    check('message "error" "less than two buffers allocated" ok' in run.stdout, run.stdout)
    usage = wb.run(["--batch", "m.vmc", "--jobs", "0", "--each", "a.raw"], expect_status=1)
    check("--jobs takes a whole number" in usage.stderr and "usage:" in usage.stderr, usage.stderr)

finish()
