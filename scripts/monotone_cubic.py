"""A monotone piecewise cubic through knots (Fritsch-Carlson slopes), for the table generators."""


def slopes(xs, ys):
    """Knot slopes: the secant at each end; inside, the weighted harmonic mean of the two
    secants, or 0 where they differ in sign or one is flat."""
    h = [xs[i + 1] - xs[i] for i in range(len(xs) - 1)]
    d = [(ys[i + 1] - ys[i]) / h[i] for i in range(len(h))]
    m = [0.0] * len(xs)
    m[0], m[-1] = d[0], d[-1]
    for i in range(1, len(xs) - 1):
        if d[i - 1] * d[i] <= 0:
            m[i] = 0.0
        else:
            w1 = 2 * h[i] + h[i - 1]
            w2 = h[i] + 2 * h[i - 1]
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i])
    return m


def segment(xs, ys, m, k, x):
    """The cubic of segment k (xs[k] to xs[k + 1]) with knot slopes m, at x."""
    h = xs[k + 1] - xs[k]
    t = (x - xs[k]) / h
    h00 = 2 * t**3 - 3 * t**2 + 1
    h10 = t**3 - 2 * t**2 + t
    h01 = -2 * t**3 + 3 * t**2
    h11 = t**3 - t**2
    return h00 * ys[k] + h10 * h * m[k] + h01 * ys[k + 1] + h11 * h * m[k + 1]
