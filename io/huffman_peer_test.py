"""The Huffman files against Python's heapq, standard library only: for
skewed, sparse and uniform blocks, "&Huffman" (Save) writes a code book whose
words form a complete prefix code (Kraft sum exactly 1) with the mean length
of a heapq Huffman code on the same probabilities, and a stream that is the
words of the pixels packed most significant bit first; "&Huffman" (Open)
reads back a canonical code book and stream written here."""

import heapq
import random
from fractions import Fraction

from veltra_peer import Workbench, check, finish, peer_args

args = peer_args()
rows, cols = 37, 53
rng = random.Random(20260517)
ZERO = 0.000001  # what a symbol that does not occur weighs in the tree


def float32(x):
    import struct
    return struct.unpack("<f", struct.pack("<f", x))[0]


def probabilities(pixels):
    counts = [0] * 256
    for v in pixels:
        counts[v] += 1
    n = len(pixels)
    # As the program takes them: count / pixels in 32-bit reals, 0 as ZERO.
    return [float32(c / n) if c else float32(ZERO) for c in counts]


def heapq_lengths(weights):
    """Word lengths of a Huffman code on the weights."""
    heap = [(w, i, [i]) for i, w in enumerate(weights)]
    heapq.heapify(heap)
    lengths = [0] * len(weights)
    tie = len(weights)
    while len(heap) > 1:
        a, _, sa = heapq.heappop(heap)
        b, _, sb = heapq.heappop(heap)
        for s in sa + sb:
            lengths[s] += 1
        heapq.heappush(heap, (a + b, tie, sa + sb))
        tie += 1
    return lengths


def canonical_words(lengths):
    order = sorted(range(len(lengths)), key=lambda s: (lengths[s], s))
    words, code, previous = [None] * len(lengths), 0, lengths[order[0]]
    for s in order:
        code <<= lengths[s] - previous
        previous = lengths[s]
        words[s] = format(code, f"0{lengths[s]}b")
        code += 1
    return words


def pack(words, pixels):
    bits = "".join(words[v] for v in pixels)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def blocks():
    n = rows * cols
    # Skewed: value v about e^(-0.7 v) as often as 0, long words for the rare ones.
    skewed = [min(int(rng.expovariate(0.7)), 255) for _ in range(n)]
    sparse = [rng.choice([0, 17, 18, 200, 255]) for _ in range(n)]
    uniform = [rng.randrange(256) for _ in range(n)]
    return {"skewed": skewed, "sparse": sparse, "uniform": uniform}


with Workbench(args.veltra, rows=64, cols=64) as wb:
    for name, pixels in blocks().items():
        with open(wb.path("in.raw"), "wb") as f:
            f.write(bytes(pixels))
        wb.batch([*wb.open_bin("in.raw", 0, (rows, cols)),
                  "menu 230", f"dialog TOBIN 701=0 745={cols} 747={rows} 601=out.huf ok"])
        with open(wb.path("out.huf.cbk")) as f:
            words = f.read().split()
        with open(wb.path("out.huf"), "rb") as f:
            stream = f.read()
        if not check(len(words) == 256 and all(set(w) <= {"0", "1"} and w for w in words),
                     f"{name}: the book holds {len(words)} words, not 256 of 0 and 1"):
            continue
        ordered = sorted(words)
        check(all(not b.startswith(a) for a, b in zip(ordered, ordered[1:])), f"{name}: not a prefix code")
        kraft = sum(Fraction(1, 2 ** len(w)) for w in words)
        check(kraft == 1, f"{name}: Kraft sum {kraft}, not 1")
        p = probabilities(pixels)
        ours = sum(q * len(w) for q, w in zip(p, words))
        theirs = sum(q * n for q, n in zip(p, heapq_lengths(p)))
        check(abs(ours - theirs) <= 1e-6 * theirs, f"{name}: mean length {ours}, heapq's {theirs}")
        check(stream == pack(words, pixels), f"{name}: the stream is not the words of the pixels")

        # A canonical book of heapq's lengths, and the stream of the block in it.
        canonical = canonical_words(heapq_lengths(p))
        wb.write_text("canon.huf.cbk", "\n".join(canonical) + "\n")
        with open(wb.path("canon.huf"), "wb") as f:
            f.write(pack(canonical, pixels))
        wb.batch(["menu 228", "dialog Open 601=canon.huf ok",
                  f"dialog FromBin 701=1 745={cols} 747={rows} ok",
                  *wb.save_bin("back.raw", 1, (rows, cols))])
        with open(wb.path("back.raw"), "rb") as f:
            back = list(f.read())
        check(back == pixels, f"{name}: the canonical stream read back differs")
finish()
