#!/usr/bin/env python3
"""Fits the engine's win/draw/loss model to self-play samples.

Input: lines "score material result" (scripts/fit-wdl.sh makes them): the
search score for the side to move in centipawns, the material on the board
in pawns, the result for the side to move (1, 0, -1).

Model: win = 1 / (1 + exp((a - s) / b)), loss = 1 / (1 + exp((a + s) / b)),
draw = the rest, where a (the score of an even win/draw chance) and b (the
spread) are quadratics in x = material / 58 (material held to 17..78).
Fitted by maximum likelihood (Nelder-Mead) over samples binned by score and
material. Prints the six constants and draws the fitted curves over the
observed rates into a PNG (with gnuplot).
"""
import math
import os
import subprocess
import sys
import tempfile

MATERIAL_LOW, MATERIAL_HIGH, MATERIAL_UNIT = 17, 78, 58.0
SCORE_LIMIT = 1200  # larger scores say little about the curve's shape
SCORE_BIN = 10


def material_x(material):
    return min(max(material, MATERIAL_LOW), MATERIAL_HIGH) / MATERIAL_UNIT


def logistic(t):
    if t < -60:
        return 0.0
    if t > 60:
        return 1.0
    return 1.0 / (1.0 + math.exp(-t))


def rates(params, score, x):
    a = params[0] + params[1] * x + params[2] * x * x
    b = params[3] + params[4] * x + params[5] * x * x
    if a < 0 or b <= 1:
        return None
    win = logistic((score - a) / b)
    loss = logistic((-score - a) / b)
    return win, 1.0 - win - loss, loss


def read_bins(path):
    bins = {}
    count = 0
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) != 3:
                continue
            score, material, result = int(fields[0]), int(fields[1]), int(fields[2])
            if abs(score) > SCORE_LIMIT:
                continue
            key = (SCORE_BIN * round(score / SCORE_BIN), min(max(material, MATERIAL_LOW), MATERIAL_HIGH))
            counts = bins.setdefault(key, [0, 0, 0])
            counts[1 - result] += 1
            count += 1
    return bins, count


def negative_log_likelihood(params, bins):
    total = 0.0
    for (score, material), (wins, draws, losses) in bins.items():
        r = rates(params, score, material_x(material))
        if r is None:
            return float("inf")
        for n, p in zip((wins, draws, losses), r):
            if n:
                total -= n * math.log(max(p, 1e-12))
    return total


def nelder_mead(f, start, steps, rounds=3000, tolerance=1e-7):
    points = [list(start)]
    for i, step in enumerate(steps):
        p = list(start)
        p[i] += step
        points.append(p)
    values = [f(p) for p in points]
    for _ in range(rounds):
        order = sorted(range(len(points)), key=lambda i: values[i])
        points = [points[i] for i in order]
        values = [values[i] for i in order]
        if abs(values[-1] - values[0]) <= tolerance * (abs(values[0]) + 1):
            break
        n = len(points) - 1
        centre = [sum(p[j] for p in points[:-1]) / n for j in range(n)]
        worst = points[-1]

        def towards(t):
            return [c + t * (w - c) for c, w in zip(centre, worst)]

        reflected = towards(-1.0)
        fr = f(reflected)
        if fr < values[0]:
            expanded = towards(-2.0)
            fe = f(expanded)
            points[-1], values[-1] = (expanded, fe) if fe < fr else (reflected, fr)
        elif fr < values[-2]:
            points[-1], values[-1] = reflected, fr
        else:
            contracted = towards(0.5)
            fc = f(contracted)
            if fc < values[-1]:
                points[-1], values[-1] = contracted, fc
            else:
                best = points[0]
                points = [best] + [[b + 0.5 * (p - b) for b, p in zip(best, q)] for q in points[1:]]
                values = [values[0]] + [f(p) for p in points[1:]]
    return points[0], values[0]


# Material bands drawn in the picture: (lowest, highest, title).
BANDS = [(17, 35, "material 17-35"), (36, 60, "material 36-60"), (61, 78, "material 61-78")]
PLOT_BIN = 40
PLOT_LIMIT = 800
MIN_PLOT_COUNT = 60


def draw(params, samples_path, png_path):
    observed = {}
    band_materials = {i: [] for i in range(len(BANDS))}
    with open(samples_path) as f:
        for line in f:
            fields = line.split()
            if len(fields) != 3:
                continue
            score, material, result = int(fields[0]), int(fields[1]), int(fields[2])
            material = min(max(material, MATERIAL_LOW), MATERIAL_HIGH)
            for i, (low, high, _) in enumerate(BANDS):
                if low <= material <= high:
                    band_materials[i].append(material)
                    if abs(score) <= PLOT_LIMIT:
                        key = (i, PLOT_BIN * round(score / PLOT_BIN))
                        counts = observed.setdefault(key, [0, 0, 0])
                        counts[1 - result] += 1
    with tempfile.TemporaryDirectory() as work:
        script = [
            "set terminal pngcairo size 1500,520 font ',11'",
            "set output '%s'" % png_path,
            "set multiplot layout 1,3 title 'Win/draw/loss model (lines) over self-play results (points)'",
            "set xrange [-%d:%d]" % (PLOT_LIMIT, PLOT_LIMIT),
            "set yrange [0:1]",
            "set xlabel 'score (centipawns, side to move)'",
            "set ylabel 'rate'",
            "set key top center",
            "set grid",
        ]
        for i, (low, high, title) in enumerate(BANDS):
            materials = band_materials[i]
            middle = sorted(materials)[len(materials) // 2] if materials else (low + high) // 2
            points = os.path.join(work, "points%d.txt" % i)
            curve = os.path.join(work, "curve%d.txt" % i)
            with open(points, "w") as out:
                for (band, score), (w, d, l) in sorted(observed.items()):
                    n = w + d + l
                    if band == i and n >= MIN_PLOT_COUNT:
                        out.write("%d %.4f %.4f %.4f\n" % (score, w / n, d / n, l / n))
            with open(curve, "w") as out:
                for score in range(-PLOT_LIMIT, PLOT_LIMIT + 1, 5):
                    w, d, l = rates(params, score, material_x(middle))
                    out.write("%d %.5f %.5f %.5f\n" % (score, w, d, l))
            script.append("set title '%s (curves at %d)'" % (title, middle))
            script.append(
                "plot '{p}' u 1:2 w p pt 7 ps 0.6 lc rgb '#2a9d2a' t 'win', "
                "'{p}' u 1:3 w p pt 7 ps 0.6 lc rgb '#777777' t 'draw', "
                "'{p}' u 1:4 w p pt 7 ps 0.6 lc rgb '#c03030' t 'loss', "
                "'{c}' u 1:2 w l lw 2 lc rgb '#2a9d2a' notitle, "
                "'{c}' u 1:3 w l lw 2 lc rgb '#777777' notitle, "
                "'{c}' u 1:4 w l lw 2 lc rgb '#c03030' notitle".format(p=points, c=curve))
        script.append("unset multiplot")
        plot_path = os.path.join(work, "plot.gp")
        with open(plot_path, "w") as out:
            out.write("\n".join(script) + "\n")
        subprocess.run(["gnuplot", plot_path], check=True)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: fit-wdl.py SAMPLES PNG")
    bins, count = read_bins(sys.argv[1])
    start = [100.0, 0.0, 0.0, 100.0, 0.0, 0.0]
    params, value = nelder_mead(lambda p: negative_log_likelihood(p, bins), start, [30, 30, 30, 30, 30, 30])
    # A restart from the result leaves the simplex's early shape behind.
    params, value = nelder_mead(lambda p: negative_log_likelihood(p, bins), params, [10, 10, 10, 10, 10, 10])
    print("samples %d (|score| <= %d), bins %d, mean log loss %.5f" % (count, SCORE_LIMIT, len(bins), value / count))
    print("score of an even win/draw chance a(x) = %.3f + %.3f x + %.3f x^2" % tuple(params[:3]))
    print("spread b(x) = %.3f + %.3f x + %.3f x^2" % tuple(params[3:]))
    print("x = material in pawns, held to %d..%d, / %g" % (MATERIAL_LOW, MATERIAL_HIGH, MATERIAL_UNIT))
    draw(params, sys.argv[1], sys.argv[2])
    print("wrote %s" % sys.argv[2])


if __name__ == "__main__":
    main()
