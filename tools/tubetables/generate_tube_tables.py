#!/usr/bin/python3
"""Generates product/TubeTables.cpp, the two plate transfer tables of the tube stages.

Usage: /usr/bin/python3 tools/tubetables/generate_tube_tables.py OUTPUT.cpp

Each table is one double (the input scale k) followed by 2048 values T[0..2047];
row i stands for the input (i / 2047 - 0.5) / k.

Procedure (identical for both tubes, the tube's quirks are data in TUBES below):

1. Anchor rows. The measured rows are decimal strings, turned into the nearest
   double by float(). They are written into the table unchanged.
   One row cannot be taken literally: 6CG7 row 768 reads 61.83227815, the
   plateau value, yet the plateau ends at row 746 and the curve falls from
   row 747 on. The row is a 10-digit rounding of a value just below the
   plateau, so it becomes the lowest double that still reads 61.83227815 at
   that precision (61.832278145000004); that leaves the knee as much room as
   the printed row allows.
2. Plateau. Where a tube is cut off (6CG7, rows 0..746) every value is the
   plateau value exactly; anchor rows inside it must equal that value and rows
   after it must differ from it. The curve proper starts at the plateau's
   last row with slope 0, so it leaves the plateau smoothly.
3. Detached end. The 6BC8's last row sits above its saturation plateau and is
   not a point of the curve: it is stored as given and the curve ends one row
   earlier. (The segment between those two rows has no rows inside it.)
4. Knot slopes, in output units per row, as exact rationals:
   - fixed: rows 1023 and 1024 both get the centre secant T[1024] - T[1023],
     so the curve is smooth through 0 and the small-signal slope is that
     secant; the plateau's last row gets 0; the curve's outer ends get the
     one-sided three-point estimate (0 if its sign differs from the end
     secant's, at most 3x the end secant);
   - free knots: between two fixed knots the slopes are those of the C2
     cubic spline clamped to the fixed slopes (smooth second derivative
     where the data allows it);
   - limiting: each free slope is then moved into the interval between its
     two neighbouring secants and capped at 3x the smaller one; it is 0
     where the secants differ in sign or one is 0. This is Fritsch and
     Carlson's limiting step; staying between the secants also keeps the
     spline from overshooting into the saturation knees.
5. Monotonicity check per segment: with secant d and end slopes m0, m1, both
   m0/d and m1/d must lie in [0, 3] (both slopes 0 when d is 0). This is
   Fritsch and Carlson's sufficient condition, so each cubic is monotone.
6. Each row between knots is the cubic Hermite polynomial of its segment,
   evaluated exactly with fractions.Fraction and rounded once to the nearest
   double. Rounding to nearest is itself monotone, so the rounded table keeps
   the exact curve's ordering: no clean-up pass is needed.
7. The finished table is checked against every required property; any
   failure aborts without writing.

Only integer and Fraction arithmetic decides the values, so the output is the
same on every machine. Values are written with "%.17g", which round-trips.
"""

import math
import sys
from fractions import Fraction

TABLE_SIZE = 2048
CENTRE_LOW = TABLE_SIZE // 2 - 1
CENTRE_HIGH = TABLE_SIZE // 2

TUBES = [
    {
        "name": "FERROVOX6BC8PLATETABLE",
        "scale": "0.01",
        "rising": True,
        "centreSlope": "17.321973207516",
        "plateauEnd": None,
        "detachedEnd": True,
        "rows": [
            (0, "-131.1282729"),
            (512, "-130.535367"),
            (768, "-128.9929472"),
            (896, "-122.6689232"),
            (960, "-67.78247482"),
            (992, "-29.7908405"),
            (1008, "-13.85012095"),
            (1023, "-0.4231063314"),
            (1024, "0.4231063314"),
            (1039, "12.41223962"),
            (1055, "23.78268171"),
            (1087, "42.22929516"),
            (1151, "62.50073097"),
            (1279, "68.58965463"),
            (1535, "68.6995077"),
            (2046, "68.69952736"),
            (2047, "69.82824378"),
        ],
    },
    {
        "name": "FERROVOX6CG7PLATETABLE",
        "scale": "0.005",
        "rising": False,
        "centreSlope": "-12.947769559294",
        "plateauEnd": 746,
        "detachedEnd": False,
        "rows": [
            (0, "61.83227815"),
            (512, "61.83227815"),
            (768, "61.83227815", "lowestShown"),
            (896, "61.82980654"),
            (960, "58.09493016"),
            (992, "36.5354301"),
            (1008, "19.05314868"),
            (1023, "0.6325241602"),
            (1024, "-0.6325241602"),
            (1039, "-19.68845122"),
            (1055, "-38.92652034"),
            (1087, "-64.38497136"),
            (1151, "-77.61232866"),
            (1279, "-82.98455073"),
            (1535, "-85.44768731"),
            (2046, "-86.64000557"),
            (2047, "-86.64116241"),
        ],
    },
]


def anchor_value(row):
    text = row[1]
    if len(row) == 2:
        return float(text)
    assert row[2] == "lowestShown"
    decimals = len(text.split(".")[1])
    significant = len(text.replace("-", "").replace(".", "").lstrip("0"))
    boundary = Fraction(text) - Fraction(1, 2 * 10 ** decimals)
    value = float(boundary)
    if Fraction(value) <= boundary:
        value = math.nextafter(value, math.inf)
    shown = "%.*g" % (significant, value)
    below = "%.*g" % (significant, math.nextafter(value, -math.inf))
    assert shown == text and below != text, (text, value)
    return value


def sign(value):
    return (value > 0) - (value < 0)


def end_slope(h0, d0, h1, d1):
    """One-sided three-point slope at the outer knot of the segment with secant d0."""
    slope = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1)
    if sign(slope) != sign(d0):
        return Fraction(0)
    if sign(d0) != sign(d1) and abs(slope) > abs(3 * d0):
        return 3 * d0
    return slope


def clamped_spline_slopes(h, d, first, last):
    """Knot slopes of the C2 cubic spline with the given end slopes (Thomas algorithm)."""
    count = len(h) + 1
    if count == 2:
        return [first, last]
    lower, diagonal, upper, rhs = [], [], [], []
    for j in range(1, count - 1):
        lower.append(Fraction(h[j]))
        diagonal.append(Fraction(2 * (h[j - 1] + h[j])))
        upper.append(Fraction(h[j - 1]))
        rhs.append(3 * (h[j] * d[j - 1] + h[j - 1] * d[j]))
    rhs[0] -= lower[0] * first
    rhs[-1] -= upper[-1] * last
    for k in range(1, len(diagonal)):
        factor = lower[k] / diagonal[k - 1]
        diagonal[k] -= factor * upper[k - 1]
        rhs[k] -= factor * rhs[k - 1]
    inner = [Fraction(0)] * len(diagonal)
    inner[-1] = rhs[-1] / diagonal[-1]
    for k in range(len(diagonal) - 2, -1, -1):
        inner[k] = (rhs[k] - upper[k] * inner[k + 1]) / diagonal[k]
    return [first] + inner + [last]


def limited_slope(slope, d0, d1):
    """Keeps an interior knot's slope between its two secants and within 3x the smaller one."""
    if sign(d0) != sign(d1) or d0 == 0 or d1 == 0:
        return Fraction(0)
    low, high = sorted((abs(d0), abs(d1)))
    magnitude = min(max(abs(slope), low), high, 3 * low)
    return magnitude * sign(d0)


def knot_slopes(xs, ys, pinned):
    h = [xs[j + 1] - xs[j] for j in range(len(xs) - 1)]
    d = [(ys[j + 1] - ys[j]) / h[j] for j in range(len(xs) - 1)]
    fixed = dict(pinned)
    fixed.setdefault(xs[0], end_slope(h[0], d[0], h[1], d[1]))
    fixed.setdefault(xs[-1], end_slope(h[-1], d[-1], h[-2], d[-2]))
    breaks = [j for j, x in enumerate(xs) if x in fixed]
    slopes = [None] * len(xs)
    for a, b in zip(breaks, breaks[1:]):
        run = clamped_spline_slopes(h[a:b], d[a:b], fixed[xs[a]], fixed[xs[b]])
        slopes[a:b + 1] = run
    for j in range(1, len(xs) - 1):
        if xs[j] not in fixed:
            slopes[j] = limited_slope(slopes[j], d[j - 1], d[j])
    return h, d, slopes


def check_segment_monotone(name, x0, x1, d, m0, m1):
    if d == 0:
        ok = m0 == 0 and m1 == 0
    else:
        ok = 0 <= m0 / d <= 3 and 0 <= m1 / d <= 3
    if not ok:
        raise SystemExit(f"{name}: segment {x0}..{x1} is not provably monotone")


def hermite(y0, y1, m0, m1, h, t):
    t2 = t * t
    t3 = t2 * t
    return ((2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * m0
            + (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * h * m1)


def build_table(tube):
    name = tube["name"]
    rows = [(row[0], anchor_value(row)) for row in tube["rows"]]
    table = [None] * TABLE_SIZE
    for i, value in rows:
        table[i] = value

    knots = list(rows)
    pinned = {}
    plateau_end = tube["plateauEnd"]
    if plateau_end is not None:
        plateau_value = rows[0][1]
        for i, value in rows:
            if (i <= plateau_end) != (value == plateau_value):
                raise SystemExit(f"{name}: row {i} disagrees with the plateau's extent")
        for i in range(plateau_end + 1):
            table[i] = plateau_value
        knots = [(plateau_end, plateau_value)] + [(i, v) for i, v in rows if i > plateau_end]
        pinned[plateau_end] = Fraction(0)
    if tube["detachedEnd"]:
        knots = knots[:-1]

    centre = Fraction(table[CENTRE_HIGH]) - Fraction(table[CENTRE_LOW])
    pinned[CENTRE_LOW] = centre
    pinned[CENTRE_HIGH] = centre

    xs = [i for i, _ in knots]
    ys = [Fraction(v) for _, v in knots]
    h, d, slopes = knot_slopes(xs, ys, pinned)

    for j in range(len(xs) - 1):
        check_segment_monotone(name, xs[j], xs[j + 1], d[j], slopes[j], slopes[j + 1])
        for i in range(xs[j] + 1, xs[j + 1]):
            t = Fraction(i - xs[j], h[j])
            exact = hermite(ys[j], ys[j + 1], slopes[j], slopes[j + 1], h[j], t)
            table[i] = float(exact)  # Fraction -> float rounds to nearest

    return table


def verify(tube, table):
    name = tube["name"]

    def require(condition, what):
        if not condition:
            raise SystemExit(f"{name}: {what}")

    require(all(value is not None for value in table), "rows left unset")
    for row in tube["rows"]:
        require(table[row[0]] == anchor_value(row), f"row {row[0]} does not match its anchor")
    require(table[CENTRE_LOW] == -table[CENTRE_HIGH], "centre rows are not symmetric")
    pairs = list(zip(table, table[1:]))
    if tube["rising"]:
        require(all(a <= b for a, b in pairs), "not non-decreasing")
    else:
        require(all(a >= b for a, b in pairs), "not non-increasing")
    scale = float(tube["scale"])
    slope = (table[CENTRE_HIGH] - table[CENTRE_LOW]) * (TABLE_SIZE - 1) * scale
    wanted = float(tube["centreSlope"])
    require(abs(slope - wanted) <= 1e-9 * abs(wanted), f"centre slope {slope} is not {wanted}")
    plateau_end = tube["plateauEnd"]
    if plateau_end is not None:
        plateau_value = table[0]
        require(all(v == plateau_value for v in table[:plateau_end + 1]), "plateau is not flat")
        require(table[plateau_end + 1] != plateau_value, "plateau runs past its end")
    if tube["detachedEnd"]:
        require(table[-1] > table[-2], "end value does not stand above the plateau")


def format_table(tube, table):
    lines = [f"const double {tube['name']}[{TABLE_SIZE + 1}] = {{",
             f"    {'%.17g' % float(tube['scale'])}, // input scale"]
    per_line = 4
    for start in range(0, TABLE_SIZE, per_line):
        chunk = table[start:start + per_line]
        lines.append("    " + ", ".join("%.17g" % v for v in chunk) + ",")
    lines.append("};")
    return "\n".join(lines)


def render(tables):
    header = [
        "// Generated by tools/tubetables/generate_tube_tables.py; do not edit.",
        "// Regenerate: /usr/bin/python3 tools/tubetables/generate_tube_tables.py product/TubeTables.cpp",
        "// Layout per table: input scale, then 2048 plate output values (see TubeTables.h).",
        "",
        '#include "TubeTables.h"',
        "",
        "namespace Quill",
        "{",
        "",
        "// Four values a line as generated: clang-format would give each of them a line of its own.",
        "// clang-format off",
    ]
    body = []
    for tube, table in tables:
        body.append(format_table(tube, table))
        body.append("")
    footer = ["// clang-format on", "", "} // namespace Quill", ""]
    return "\n".join(header + body + footer)


def main(argv):
    if len(argv) != 2:
        raise SystemExit("usage: generate_tube_tables.py OUTPUT.cpp")
    tables = []
    for tube in TUBES:
        table = build_table(tube)
        verify(tube, table)
        tables.append((tube, table))
    text = render(tables)
    with open(argv[1], "w", encoding="ascii", newline="\n") as out:
        out.write(text)


if __name__ == "__main__":
    main(sys.argv)
