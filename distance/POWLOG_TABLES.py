#!/usr/bin/env python3
"""Writes distance/POWLOG_TABLES.hpp, the tables of the logarithm and the
exponential of POWLOG, from exact rational arithmetic and a 60-digit decimal
logarithm and exponential, far beyond the 2^-106 that a double-double holds.

    python3 distance/POWLOG_TABLES.py > distance/POWLOG_TABLES.hpp
    python3 distance/POWLOG_TABLES.py --check distance/POWLOG_TABLES.hpp

With --check it compares its output with the file byte for byte and exits 1
when they differ (the test of the tables runs it so).
"""
import sys
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 60


def nearest_double(q):
    """The double nearest to the rational q (ties to even), as Python's
    correctly rounded integer division gives it."""
    return q.numerator / q.denominator


def split_dd(q):
    """q as hi + lo: hi the double nearest to q, lo the double nearest to the
    rest."""
    hi = nearest_double(q)
    return hi, nearest_double(q - Fraction(hi))


def round_to_bits(q, bits):
    """The rational q > 0 rounded to the nearest number of the given count of
    significant bits (ties to even)."""
    e = 0
    while q >= 2:
        q /= 2
        e += 1
    while q < 1:
        q *= 2
        e -= 1
    scaled = q * 2 ** (bits - 1)
    n = scaled.numerator // scaled.denominator
    rest = scaled - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    return Fraction(n, 2 ** (bits - 1)) * Fraction(2) ** e


def decimal_of(q):
    return Decimal(q.numerator) / Decimal(q.denominator)


def fraction_of(d):
    return Fraction(d)


def log_rows():
    """One row per interval of m in [0.708984375, 1.41796875): rows 0 to 148
    for m in [0.5 + j/512, 0.5 + (j+1)/512), j = row + 107; rows 149 to 255 for
    m in [1 + j/256, 1 + (j+1)/256), j = row - 149. c is 1/m at the centre of
    the interval rounded to 20 bits, and 1 for the two intervals next to 1;
    -ln c as hi + lo."""
    rows = []
    for row in range(256):
        if row < 149:
            j = row + 107
            low, width = Fraction(1, 2) + Fraction(j, 512), Fraction(1, 512)
        else:
            j = row - 149
            low, width = 1 + Fraction(j, 256), Fraction(1, 256)
        if low + width == 1 or low == 1:
            c = Fraction(1)
        else:
            c = round_to_bits(1 / (low + width / 2), 20)
        if c == 1:
            rows.append((1.0, 0.0, 0.0))
            continue
        neg_log = fraction_of(-decimal_of(c).ln())
        hi, lo = split_dd(neg_log)
        rows.append((nearest_double(c), hi, lo))
    return rows


def exp_rows():
    """2^(j/128) as hi + lo for j = 0 to 127."""
    rows = []
    ln2 = Decimal(2).ln()
    for j in range(128):
        value = fraction_of((ln2 * j / 128).exp()) if j > 0 else Fraction(1)
        rows.append(split_dd(value))
    return rows


def text():
    out = []
    w = out.append
    w("// The tables of POWLOG's logarithm and exponential, written by")
    w("// distance/POWLOG_TABLES.py (do not edit; run it again instead).")
    w("#pragma once")
    w("")
    w("namespace powlog_tables {")
    w("")
    w("// The reduction of the logarithm, one row per interval of m in")
    w("// [0.708984375, 1.41796875): m in [0.5 + j/512, 0.5 + (j+1)/512) for the rows")
    w("// 0 to 148 (j = row + 107), m in [1 + j/256, 1 + (j+1)/256) for the rows 149 to")
    w("// 255 (j = row - 149). c is 1/m at the centre of the interval rounded to 20")
    w("// bits, so that m c is exact in two products; -ln c = neg_log_hi + neg_log_lo.")
    w("// The two intervals next to 1 have c = 1: there ln m = log1p(m - 1) keeps its")
    w("// full relative accuracy however close m comes to 1.")
    w("struct Log_row {")
    w("  double c;")
    w("  double neg_log_hi;")
    w("  double neg_log_lo;")
    w("};")
    w("")
    w("inline constexpr Log_row LOG_TABLE[256] = {")
    for c, hi, lo in log_rows():
        w("    {%s, %s, %s}," % (c.hex(), hi.hex(), lo.hex()))
    w("};")
    w("")
    w("// 2^(j/128) = hi + lo.")
    w("struct Exp_row {")
    w("  double hi;")
    w("  double lo;")
    w("};")
    w("")
    w("inline constexpr Exp_row EXP_TABLE[128] = {")
    for hi, lo in exp_rows():
        w("    {%s, %s}," % (hi.hex(), lo.hex()))
    w("};")
    w("")
    w("}  // namespace powlog_tables")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="ascii") as f:
            if f.read() != text():
                print("POWLOG_TABLES: %s differs from the recomputed tables" % argv[2],
                      file=sys.stderr)
                return 1
        return 0
    if len(argv) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    sys.stdout.write(text())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
