#!/usr/bin/env python3
"""Prints the rows of FourLanes.DirectPowersKeptOnlyClearOfTheMargin: doubles
x in [0.3, 1) whose power x^y lies, relative to the power of two at or below
it, just inside the margin 2^-62 of a half-way point between two doubles (the
four-lane pow must leave them to the scalar function) or just outside it (it
keeps its directly formed power), from exact rational arithmetic for whole y
and a 60-digit decimal root for the halves.

    python3 tests/unit/distance/POWLOG_margin_rows.py
"""
import random
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 60
MARGIN = Fraction(1, 2 ** 62)


def exact_power(x, y):
    """x^y for a double x and y a whole or half number, exactly as a Fraction
    for whole y, to 60 digits for halves."""
    q = Fraction(x)
    whole = int(y)
    value = q ** whole
    if y != whole:
        root = (Decimal(q.numerator) / Decimal(q.denominator)).sqrt()
        value *= Fraction(root)
    return value


def offset(value):
    """The distance of value from the nearest half-way point between two
    doubles, in units of the power of two at or below it, and that power."""
    scale = Fraction(1)
    while scale > value:
        scale /= 2
    while scale * 2 <= value:
        scale *= 2
    ulp = scale / 2 ** 52
    halves = value / (ulp / 2)  # in half units of the last place
    n = halves.numerator // halves.denominator
    if n % 2 == 0:  # between a double and the half-way point above it
        distance = (n + 1) * (ulp / 2) - value
    else:
        distance = value - n * (ulp / 2)
    # the nearer half-way point: the other one lies a whole ulp away
    return min(distance, ulp - distance) / scale, scale


def main():
    random.seed(62)
    wanted = {"inside": (Fraction(55, 100), Fraction(95, 100)),
              "outside": (Fraction(105, 100), Fraction(180, 100))}
    print("      // {x, y, kept}: inside (false) or outside (true) the margin")
    for y in (4.0, 5.0, 6.0, 4.5):
        for kind, (low, high) in wanted.items():
            found = 0
            while found < 2:
                x = random.uniform(0.3, 1.0)
                d, _ = offset(exact_power(x, y))
                if low * MARGIN <= d <= high * MARGIN:
                    print("      {%s, %r, %s},  // %.3f of the margin"
                          % (x.hex(), y, "true" if kind == "outside" else "false",
                             float(d / MARGIN)))
                    found += 1


if __name__ == "__main__":
    main()
