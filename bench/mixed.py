#!/usr/bin/env python3
"""Writes the mixed benchmark: a document shaped like research papers.

  bench/mixed.py OUT [--size BYTES] [--stats]

The same bytes every time (a fixed seed): prose in several languages with
non-ASCII characters of two, three and four bytes, some Latin-1 lines and a
few broken sequences; inline math about every 300 bytes, display math and
environments, a control word about every 35 bytes, comments, \\verb,
verbatim blocks, tables; and a few lines longer than 64 KiB and long
comment lines, so that the scanner's buffer is refilled inside tokens,
UTF-8 sequences and comments. --stats prints how often each kind of byte
occurs; --short-lines cuts the long lines down, for checkers that stop at
them.
"""
import argparse
import random
import sys

SEED = 20261222
SIZE = 32 * 1000 * 1000

WORDS = {
    "en": "the of and model we show that results data method analysis which "
          "function given space theorem proof case bound large small value "
          "equation order first second system energy field state".split(),
    "de": "über größer Maßnahme während Lösung Gleichung für Bäume natürlich "
          "schön Grüße Straße Äquivalenz möglich".split(),
    "fr": "résultat été déjà problème élève où à côté première fenêtre "
          "théorème caractère général".split(),
    "pl": "łódź źródło gęś jaźń zażółć pięść".split(),
    "el": "απόδειξη θεώρημα συνάρτηση χώρος λύση".split(),
    "ru": "теорема доказательство функция пространство решение".split(),
    "zh": "定理 证明 函数 空间 方程 结果 数据".split(),
    "ja": "定義 証明 関数 空間 方程式".split(),
    "sym": "→ ≤ ≥ ∞ ∑ ∫ ≈ ∈ —".split(),
    "astral": "𝔸 𝒞 𝕜 😀 𝜶".split(),
}
# How often each language's words are drawn.
MIX = [("en", 210), ("de", 10), ("fr", 10), ("pl", 2), ("el", 2), ("ru", 2), ("zh", 1),
       ("ja", 1), ("sym", 2), ("astral", 1)]
LATIN1 = ["Übung", "déjà vu", "façade", "Größe", "naïve", "señor"]
BROKEN = [b"\xc3(", b"\xe2\x82x", b"\xa9", b"\xf0\x9f\x98 ", b"\xff", b"\xc3\xa9\xa9"]

COMMANDS = ["emph", "textbf", "cite", "ref", "label", "textit", "eqref", "mathrm",
            "footnote", "url", "texttt", "index"]
BARE = ["\\LaTeX{}", "\\ie", "\\eg", "\\etal", "\\quad", "\\,", "\\noindent", "\\\\", "\\-",
        "\\'e", "\\\"o", "\\%", "\\&", "\\protect\\footnote{x}"]
MATH_CMDS = ["alpha", "beta", "gamma", "sum", "int", "infty", "partial", "nabla",
             "mathcal{L}", "leq", "cdot", "lambda"]
ENVS = ["equation", "align", "theorem", "proof", "itemize", "figure", "center"]


class Gen:
    def __init__(self):
        self.r = random.Random(SEED)
        pool = []
        for lang, weight in MIX:
            pool += [lang] * weight
        self.pool = pool

    def word(self):
        r = self.r
        return r.choice(WORDS[r.choice(self.pool)])

    def inline_math(self):
        r = self.r
        parts = []
        for _ in range(r.randint(1, 4)):
            k = r.random()
            if k < 0.15:
                parts.append("x_{%d}^{%d}" % (r.randint(0, 9), r.randint(2, 3)))
            elif k < 0.3:
                parts.append("y_%d^%d" % (r.randint(0, 9), r.randint(2, 3)))
            elif k < 0.55:
                parts.append("\\frac{%s}{%s}" % (r.choice("abcn"), r.choice("xyz2")))
            elif k < 0.8:
                parts.append("\\" + r.choice(MATH_CMDS) + "_i")
            else:
                parts.append("a^2 + b_k")
        return "$" + " + ".join(parts) + "$"

    def command(self):
        r = self.r
        k = r.random()
        if k < 0.3:
            return "\\%s{%s}" % (r.choice(COMMANDS), self.word())
        if k < 0.75:
            return r.choice(BARE)
        return "\\" + r.choice(MATH_CMDS).split("{")[0] + " "

    def sentence(self):
        """Prose with commands, math and line ends mixed in."""
        r = self.r
        out = []
        col = 0
        for _ in range(r.randint(8, 30)):
            k = r.random()
            if k < 0.24:
                piece = self.command()
            elif k < 0.251:
                piece = self.inline_math()
            elif k < 0.254:
                piece = "{%s}" % self.word()
            else:
                piece = self.word()
            out.append(piece)
            col += len(piece) + 1
            if col > 25 + r.randint(0, 25):
                out.append("\n")
                col = 0
            else:
                out.append(" ")
        out[-1] = ".\n" if r.random() < 0.5 else ". "
        return "".join(out)

    def block(self):
        """One paragraph or one of the special pieces, as bytes."""
        r = self.r
        k = r.random()
        if k < 0.78:
            text = "".join(self.sentence() for _ in range(r.randint(2, 6)))
            if r.random() < 0.15:
                text += "%% %s %s\n" % (self.word(), self.word())
            return text.encode() + b"\n"
        if k < 0.84:
            env = r.choice(ENVS)
            body = " ".join(self.inline_math()[1:-1] for _ in range(r.randint(1, 3)))
            return ("\\begin{%s}\n  %s \\\\\n  %s\n\\end{%s}\n" %
                    (env, body, self.sentence(), env)).encode()
        if k < 0.87:
            return ("\\[ %s = %s \\]\n" % (self.inline_math()[1:-1], self.inline_math()[1:-1])).encode()
        if k < 0.9:
            rows = "".join("%s & %s & $%d$ \\\\\n" % (self.word(), self.word(), r.randint(0, 99))
                           for _ in range(r.randint(2, 6)))
            return ("\\begin{tabular}{lcr}\n\\hline\n%s\\hline\n\\end{tabular}\n" % rows).encode()
        if k < 0.92:
            return ("Write \\verb|%s_%d{}| or \\verb+$x$+ in %s.\n" %
                    (self.word(), r.randint(0, 9), self.word())).encode()
        if k < 0.935:
            lines = "".join("  x_%d = {%s} %% $\\alpha$\n" % (i, self.word()) for i in range(r.randint(2, 5)))
            return ("\\begin{verbatim}\n%s\\end{verbatim}\n" % lines).encode()
        if k < 0.965:
            return ("%% %s\n" % " ".join(self.word() for _ in range(r.randint(3, 12)))).encode()
        if k < 0.985:
            return (" ".join(r.choice(LATIN1) for _ in range(r.randint(2, 6))) + "\n").encode("latin-1")
        return self.word().encode() + r.choice(BROKEN) + b" " + self.word().encode() + b"\n"

    def long_line(self):
        """Prose without line ends, over 64 KiB."""
        parts, n = [], 0
        while n < 70000 + self.r.randint(0, 60000):
            s = self.sentence().replace("\n", " ").encode()
            parts.append(s)
            n += len(s)
        return b"".join(parts) + b"\n"

    def long_comment(self):
        parts, n = [b"% "], 0
        while n < 66000 + self.r.randint(0, 200000):
            s = self.sentence().replace("\n", " ").encode()
            parts.append(s)
            n += len(s)
        return b"".join(parts) + b"\n"


def generate(size, long_lines=True):
    g = Gen()
    out = [b"\\documentclass{article}\n\\usepackage[utf8]{inputenc}\n\\begin{document}\n"]
    n = len(out[0])
    next_long = 1 << 20
    while n < size:
        if n >= next_long:
            piece = g.long_line() if g.r.random() < 0.5 else g.long_comment()
            if not long_lines:  # for checkers that cannot take such lines
                piece = piece[:8192].replace(b"\n", b" ") + b"\n"
            next_long += (3 << 20) + g.r.randint(0, 1 << 20)
        else:
            piece = g.block()
        out.append(piece)
        n += len(piece)
    data = b"".join(out)[:size]
    return data[: data.rfind(b"\n") + 1]


def stats(data):
    n = len(data)
    count = lambda s: data.count(s)
    nonascii = sum(1 for b in data if b >= 0x80)
    words = 0
    i = data.find(b"\\")
    while i >= 0:
        if i + 1 < n and chr(data[i + 1]).isalpha():
            words += 1
        i = data.find(b"\\", i + 2)
    longest = max(len(l) for l in data.split(b"\n"))
    print("bytes %d; non-ASCII %.2f %%; one in so many bytes: $ %.0f, control word %.0f, "
          "line end %.0f, brace %.0f; longest line %d" %
          (n, 100.0 * nonascii / n, n / count(b"$"), n / words, n / count(b"\n"),
           n / (count(b"{") + count(b"}")), longest))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--size", type=int, default=SIZE)
    ap.add_argument("--stats", action="store_true")
    ap.add_argument("--short-lines", action="store_true",
                    help="cut the long lines down to 8 KiB (the same document otherwise)")
    a = ap.parse_args()
    data = generate(a.size, not a.short_lines)
    with open(a.out, "wb") as f:
        f.write(data)
    if a.stats:
        stats(data)


if __name__ == "__main__":
    sys.exit(main())
