"""Helpers for the peer tests: scripts that run the built program in batch
mode on generated inputs and compare its outputs with an independent library
(numpy, scipy, scikit-image, OpenCV).

A peer test is registered with veltra_peer_test() in cmake/Veltra.cmake and
started by the system interpreter as

    python3 SCRIPT --veltra PATH/TO/veltra [--driver PATH] [--source DIR]

Use `args = peer_args()` to read that, `skip_unless(...)` for the modules the
script needs (a missing one skips the test with status 77), and `Workbench`
to run macros:

    with Workbench(args.veltra, rows=64, cols=48) as wb:
        wb.write_raw("in.raw", image)
        out = wb.batch([*wb.open_bin("in.raw", 0, image.shape),
                        "menu 316", "dialog Choice2WD 701=0 703=1 806=3 807=3 ok",
                        *wb.save_bin("out.raw", 1, image.shape)])
        result = wb.read_raw("out.raw", image.shape)

Failures are reported with `check(cond, message)`; the script exits 1 at the
end (`finish()`) when any check failed, so one run lists every mismatch.
"""

import argparse
import importlib
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
_failures = []


def peer_args(extra=None):
    p = argparse.ArgumentParser()
    p.add_argument("--veltra", help="the built program")
    p.add_argument("--driver", help="a test-only driver executable")
    p.add_argument("--source", help="the source tree")
    if extra:
        extra(p)
    return p.parse_args()


def skip_unless(*modules):
    """Imports the modules and returns them; exits with the skip status when
    one of them is missing, so ctest reports the test as skipped."""
    found = []
    for name in modules:
        try:
            found.append(importlib.import_module(name))
        except ImportError as e:
            print(f"skipped: {name} is not installed ({e})")
            sys.exit(SKIP)
    return found[0] if len(found) == 1 else found


def check(cond, message):
    if not cond:
        _failures.append(message)
        print("MISMATCH:", message, file=sys.stderr)
    return cond


def finish():
    if _failures:
        print(f"{len(_failures)} mismatches", file=sys.stderr)
        sys.exit(1)
    print("all cases agree")
    sys.exit(0)


def quote(text):
    """A macro field: bare when it has no blank, quote or '#', else quoted."""
    text = str(text)
    if text and not any(ch in text for ch in ' \t"#\\\n'):
        return text
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


class BatchError(Exception):
    pass


class Workbench:
    """A temporary folder with a veltra.par, in which batch runs start."""

    def __init__(self, veltra, rows=256, cols=256, buffers=14, window=(15, 15), vector=512, keep=False):
        self.veltra = veltra
        self.rows, self.cols = rows, cols
        self.keep = keep
        self.dir = tempfile.mkdtemp(prefix="veltra-peer-")
        self.write_text("veltra.par", "\n".join([
            "heading", f"buffers={buffers + 1}", f"image size={rows},{cols}", "heading",
            f"window={window[0]},{window[1]}", "heading", f"vector={vector}", ""]))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write_text(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)

    def write_raw(self, name, array):
        """8-bit pixels (uint8) or float matrix elements (float32, little-endian), rows first."""
        import numpy as np
        a = np.ascontiguousarray(array)
        if a.dtype == np.float32:
            a = a.astype("<f4")
        with open(self.path(name), "wb") as f:
            f.write(a.tobytes())

    def read_raw(self, name, shape, dtype="u1"):
        import numpy as np
        return np.fromfile(self.path(name), dtype=np.dtype(dtype)).reshape(shape)

    def read_float(self, name, shape):
        return self.read_raw(name, shape, "<f4")

    # ---- macro lines ----
    @staticmethod
    def open_bin(name, buffer, shape):
        """Open > &Bin: the block rows x cols from (0, 0) of grey-level buffer `buffer`."""
        return ["menu 200", f"dialog Open 601={quote(name)} ok",
                f"dialog FromBin 701={buffer} 745={shape[1]} 747={shape[0]} ok"]

    @staticmethod
    def save_bin(name, buffer, shape):
        return ["menu 203", f"dialog TOBIN 701={buffer} 745={shape[1]} 747={shape[0]} 601={quote(name)} ok"]

    @staticmethod
    def open_float(name, buffer, shape):
        return ["menu 217", f"dialog Open 601={quote(name)} ok",
                f"dialog FromBin 701={buffer} 745={shape[1]} 747={shape[0]} ok"]

    @staticmethod
    def save_float(name, buffer, shape):
        return ["menu 218", f"dialog TOBIN 701={buffer} 745={shape[1]} 747={shape[0]} 601={quote(name)} ok"]

    @staticmethod
    def roi(r0, c0, r1, c1):
        return [f"roi {r0} {c0} {r1} {c1}"]

    def env(self):
        """The program's environment: no display, FFT plans cached in the folder."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.setdefault("XDG_CACHE_HOME", self.path(".cache"))
        return env

    def batch(self, lines, expect_status=0, timeout=600):
        """Runs the macro; returns its standard output. Raises BatchError when
        the exit status is not the expected one."""
        self.write_text("peer.vmc", "\n".join(lines) + "\n")
        run = self.run(["--batch", "peer.vmc"], expect_status=None, timeout=timeout)
        if expect_status is not None and run.returncode != expect_status:
            raise BatchError(f"exit {run.returncode}\n--- macro\n" + "\n".join(lines) +
                             f"\n--- stdout\n{run.stdout}\n--- stderr\n{run.stderr}")
        self.last_stderr = run.stderr
        return run.stdout

    def run(self, args, expect_status=0, timeout=600, stdin=None):
        """Runs the program with `args` in the folder; returns the completed
        process (stdout, stderr as text). Raises BatchError when the exit status
        is not the expected one (None: any)."""
        run = subprocess.run([self.veltra, *args], cwd=self.dir, env=self.env(), input=stdin,
                             capture_output=True, text=True, timeout=timeout)
        if expect_status is not None and run.returncode != expect_status:
            raise BatchError(f"veltra {' '.join(args)}: exit {run.returncode}\n"
                             f"--- stdout\n{run.stdout}\n--- stderr\n{run.stderr}")
        return run

    def popen(self, args, **kw):
        """Starts the program with `args` in the folder and returns the process."""
        return subprocess.Popen([self.veltra, *args], cwd=self.dir, env=self.env(), **kw)

    def driver(self, driver, *args, timeout=600):
        """Runs a test-only driver in the folder; returns its standard output."""
        run = subprocess.run([driver, *map(str, args)], cwd=self.dir, capture_output=True,
                             text=True, timeout=timeout)
        if run.returncode != 0:
            raise BatchError(f"{driver} {' '.join(map(str, args))}: exit {run.returncode}\n"
                             f"{run.stdout}\n{run.stderr}")
        return run.stdout


def result_lines(stdout):
    """The batch output's `result` and `message` lines, split into fields
    (quoted texts unquoted) : [["result", title, label, value, ...], ...]."""
    import shlex
    rows = []
    for line in stdout.splitlines():
        if line.startswith("result ") or line.startswith("message "):
            rows.append([f.replace("\\n", "\n") for f in shlex.split(line, posix=True)])
    return rows
