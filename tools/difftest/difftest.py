#!/usr/bin/env python3
"""Random differential tests of the standard built-ins against a second
Prolog system.

Generates random goals for one area (arith, terms, text, format, builtins),
writes them as g(N, Goal) terms to goals.pl in a scratch folder, runs driver.pl
there on tolvanec and on swipl (--traditional, so that double quotes
give codes) and prints every goal whose answers differ, with both
answers. The seed is fixed unless given, so a run can be repeated.

    tools/difftest/difftest.py --tolvanec build/release/tolvanec --area arith

A difference is not always a fault of ours: decide each from the
standard, then put the case into the matching table of tests/prolog.
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


# ---------------------------------------------------------------- helpers

def q(atom):
    """The atom in single quotes, escaped so that both readers agree."""
    out = []
    for ch in atom:
        if ch == "'":
            out.append("\\'")
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        else:
            out.append(ch)
    return "'" + "".join(out) + "'"


def plist(items):
    return "[" + ", ".join(items) + "]"


class Gen:
    def __init__(self, rnd):
        self.r = rnd
        self.nvars = 0

    def var(self):
        self.nvars += 1
        return "V%d" % self.nvars

    def pick(self, xs):
        return self.r.choice(xs)


# ------------------------------------------------------------ arithmetic

SMALL_INTS = ["0", "1", "-1", "2", "-2", "3", "7", "-7", "10", "63", "64", "-64", "255"]
BIG_INTS = ["9223372036854775807", "-9223372036854775808", "9223372036854775808",
            "4611686018427387903", "4611686018427387904", "-4611686018427387905",
            "18446744073709551616", "-340282366920938463463374607431768211456",
            "123456789012345678901234567890", "1152921504606846976"]
FLOATS = ["0.0", "-0.0", "1.0", "-1.0", "0.5", "-2.5", "3.75", "0.1", "1.0e10",
          "1.0e300", "-1.0e300", "1.0e-300", "2.0", "1.5e15", "4.9e-324",
          "9007199254740993.0", "1.7976931348623157e308"]
UNARY = ["-", "+", "abs", "sign", "integer", "float", "float_integer_part",
         "float_fractional_part", "truncate", "round", "ceiling", "floor",
         "sqrt", "sin", "cos", "tan", "asin", "acos", "atan", "exp", "log",
         "\\", "msb", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh"]
BINARY_OPS = ["+", "-", "*", "/", "//", "mod", "rem", "div", "**", "^", ">>",
              "<<", "/\\", "\\/"]
# xor is no operator in the standard's table.
BINARY_FNS = ["min", "max", "gcd", "atan2", "xor"]
COMPARE = ["=:=", "=\\=", "<", "=<", ">", ">="]


def arith_leaf(g):
    k = g.r.random()
    if k < 0.45:
        return g.pick(SMALL_INTS)
    if k < 0.65:
        return g.pick(BIG_INTS)
    if k < 0.92:
        return g.pick(FLOATS)
    return g.pick(["pi", "e", "a", "foo(1)", "[3]", "[]", "_", "\"a\"", "max_tagged_integer"])


def arith_expr(g, depth):
    if depth <= 0 or g.r.random() < 0.3:
        return arith_leaf(g)
    k = g.r.random()
    if k < 0.35:
        f = g.pick(UNARY)
        a = arith_expr(g, depth - 1)
        if f in ("-", "+", "\\"):
            return "%s(%s)" % (f, a)
        return "%s(%s)" % (f, a)
    if k < 0.85:
        op = g.pick(BINARY_OPS)
        if op in ("<<", ">>", "^", "**"):
            # A huge count or exponent only asks for more memory than
            # there is, which ends the other system.
            right = g.pick(SMALL_INTS + FLOATS[:8] + ["(-(1))", "integer(2.5)"])
        else:
            right = arith_expr(g, depth - 1)
        return "(%s %s %s)" % (arith_expr(g, depth - 1), op, right)
    f = g.pick(BINARY_FNS)
    return "%s(%s, %s)" % (f, arith_expr(g, depth - 1), arith_expr(g, depth - 1))


def arith_goal(g):
    e = arith_expr(g, g.r.randint(1, 3))
    if g.r.random() < 0.75:
        return "X is %s" % e
    return "(%s %s %s)" % (e, g.pick(COMPARE), arith_expr(g, g.r.randint(0, 2)))


# ----------------------------------------------------------------- terms

ATOMS = ["a", "b", "[]", "'{}'", "'A'", "foo", "'hello world'", "z", "'\\\\'", "'.'"]


def rterm(g, depth, vars_):
    k = g.r.random()
    if depth <= 0 or k < 0.35:
        k2 = g.r.random()
        if k2 < 0.3:
            return g.pick(ATOMS)
        if k2 < 0.5:
            return g.pick(SMALL_INTS + BIG_INTS[:3])
        if k2 < 0.62:
            return g.pick(["1.0", "-0.0", "0.0", "2.5", "-1.5", "1.0e10"])
        if k2 < 0.72:
            return g.pick(["\"ab\"", "\"\"", "\"b\""])
        return g.pick(vars_)
    if k < 0.55:
        n = g.r.randint(0, 3)
        items = [rterm(g, depth - 1, vars_) for _ in range(n)]
        if g.r.random() < 0.15:
            return "[%s|%s]" % (", ".join(items or ["a"]), g.pick(vars_ + ["b"]))
        return plist(items)
    f = g.pick(["f", "g", "a", "'.'", "-", "+", "[]", "'{}'"])
    n = g.r.randint(1, 3)
    return "%s(%s)" % (f, ", ".join(rterm(g, depth - 1, vars_) for _ in range(n)))


def term_goal(g):
    vs = ["X", "Y", "Z", "_"]
    t = lambda d=3: rterm(g, d, vs)
    lst = lambda: plist([t(2) for _ in range(g.r.randint(0, 5))])
    k = g.r.randint(0, 21)
    if k == 0:
        return "compare(O, %s, %s)" % (t(), t())
    if k == 1:
        return "(%s == %s)" % (t(), t())
    if k == 2:
        return "(%s %s %s)" % (t(), g.pick(["@<", "@>", "@=<", "@>="]), t())
    if k == 3:
        return "sort(%s, S)" % lst()
    if k == 4:
        return "msort(%s, S)" % lst()
    if k == 5:
        key = g.r.randint(0, 2)
        order = g.pick(["@<", "@>", "@=<", "@>="])
        items = [("f(%s, %s)" % (t(1), t(1))) for _ in range(g.r.randint(0, 5))]
        return "sort(%d, %s, %s, S)" % (key, q(order) if False else order, plist(items))
    if k == 6:
        items = ["%s-%s" % (t(1), t(1)) for _ in range(g.r.randint(0, 5))]
        if g.r.random() < 0.1:
            items.append(t(1))
        return "keysort(%s, S)" % plist(items)
    if k == 7:
        return "predsort(compare, %s, S)" % lst()
    if k == 8:
        return "term_variables(%s, Vs)" % t()
    if k == 9:
        return "(T = %s, copy_term(T, C))" % t()
    if k == 10:
        return "functor(%s, N, A)" % t()
    if k == 11:
        return "functor(T, %s, %d)" % (t(0), g.r.randint(-1, 3))
    if k == 12:
        return "(T = %s, arg(N, T, A))" % t()
    if k == 13:
        return "arg(%s, %s, A)" % (g.pick(["0", "1", "2", "3", "-1", "a", "N"]), t())
    if k == 14:
        return "(%s =.. L)" % t()
    if k == 15:
        n = g.r.randint(0, 3)
        return "(T =.. %s)" % plist([t(1) for _ in range(n)])
    if k == 16:
        return "subsumes_term(%s, %s)" % (t(), t())
    if k == 17:
        return "unify_with_occurs_check(%s, %s)" % (t(), t())
    if k == 18:
        return "(%s = %s)" % (t(), t())
    if k == 19:
        return "(%s \\= %s)" % (t(), t())
    if k == 20:
        return "(%s @< %s, %s @< %s)" % (t(), t(), t(), t())
    return "(T = %s, setof(K, member(K, T), S))" % lst()


# ------------------------------------------------------------------ text

# Atoms are byte strings here, characters there: text beyond ASCII only
# differs in its lengths, so the generator keeps to ASCII. The back quote
# is a symbol character here, not there, which changes only the quoting.
CHARS = list("abcxyzAZ09_") + ["'", "\\", " ", "\n", "\t", "\""] + \
    list("+-*/\\^<>=~:.?@#&$") + list("!;,|()[]{}%")


def ratom(g):
    k = g.r.random()
    if k < 0.25:
        return g.pick(["a", "[]", "{}", "'{}'", "!", ";", "','", "'|'", "-", "+", "'\\\\'",
                       "''", "'hello world'", "'\\n'", "[ ]", "'[]'", "aB", "'Ab'",
                       "+-", "'.'", "'\\''", "'a.b'", "--", "'/*'", "'%'"])
    n = g.r.randint(0, 5)
    return q("".join(g.pick(CHARS) for _ in range(n)))


def text_term(g, depth):
    k = g.r.random()
    if depth <= 0 or k < 0.3:
        k2 = g.r.random()
        if k2 < 0.55:
            return ratom(g)
        if k2 < 0.75:
            return g.pick(["0", "-1", "1", "- 1", "-(1)", "1.5", "-2.5", "-0.0", "1.0e10",
                           "123456789012345678901", "-(-(1))", "- a", "-(1.0)"])
        return g.pick(["X", "Y", "_"])
    if k < 0.7:
        op = g.pick(["+", "-", "*", "-", ":-", ",", ";", "->", "=", "\\=", "is", "^", "**",
                     "mod", "rem", "xor", "@<", "=..", ":", "/", "//", "<", "\\+",
                     "-->", "?-", "dynamic", "\\", "."])
        if op in ("\\+", "?-", "dynamic", "\\") or (op == "-" and g.r.random() < 0.3):
            return "%s(%s)" % (q(op), text_term(g, depth - 1))
        return "%s(%s, %s)" % (q(op), text_term(g, depth - 1), text_term(g, depth - 1))
    if k < 0.8:
        return "{%s}" % text_term(g, depth - 1)
    if k < 0.9:
        return plist([text_term(g, depth - 1) for _ in range(g.r.randint(0, 3))])
    return "%s(%s)" % (ratom(g), ", ".join(text_term(g, depth - 1)
                                           for _ in range(g.r.randint(1, 2))))


WRITE_OPTS = ["quoted(true)", "quoted(false)", "ignore_ops(true)", "ignore_ops(false)",
              "numbervars(true)", "numbervars(false)", "max_depth(2)", "max_depth(0)"]


def text_goal(g):
    k = g.r.randint(0, 15)
    t = text_term(g, 3)
    if k <= 2:
        d = g.pick(["q", "w", "p"])
        return "difftest_text(format(atom(A), '~%s', [%s]), A, S)" % (d, t)
    if k <= 4:
        return "difftest_round_trip('~q', %s, R)" % t
    if k == 5:
        opts = plist(g.r.sample(WRITE_OPTS, g.r.randint(0, 3)))
        return "difftest_text(with_output_to(atom(A), write_term(%s, %s)), A, S)" % (t, opts)
    if k == 6:
        return "difftest_text(with_output_to(atom(A), write_canonical(%s)), A, S)" % t
    if k == 7:
        a = ratom(g)
        return "atom_codes(%s, L)" % a if g.r.random() < 0.5 else "atom_chars(%s, L)" % a
    if k == 8:
        a = ratom(g)
        b = g.pick(["B", "L", "S", ratom(g)])
        return "sub_atom(%s, B, L, A, %s)" % (a, b)
    if k == 9:
        a = ratom(g)
        return g.pick(["atom_concat(X, Y, %s)" % a,
                       "atom_concat(%s, %s, Z)" % (a, ratom(g)),
                       "atom_concat(X, %s, %s)" % (ratom(g), a),
                       "atom_concat(%s, Y, %s)" % (ratom(g), a)])
    if k == 10:
        a = ratom(g)
        chars = plist([g.pick(["a", "'b'", "X", "1", "ab"]) for _ in range(g.r.randint(0, 3))])
        return g.pick(["atom_length(%s, N)" % a, "char_code(C, %d)" % g.r.randint(-1, 300),
                       "atom_length(%s, %s)" % (a, g.pick(["a", "-1", "0", "3"])),
                       "atom_chars(X, %s)" % chars])
    if k == 11:
        s = "".join(g.pick(list("0123456789+-. e'xob_aAE\n") + ["0x", "0'", "0b", "1e", "."])
                    for _ in range(g.r.randint(1, 6)))
        return "number_codes(N, %s)" % (
            '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"')
    if k == 12:
        return "term_to_atom(T, %s)" % q(g.pick(READ_TEXTS))
    if k == 13:
        return "difftest_round_trip('~q', %s, R)" % text_term(g, 5)
    if k == 14:
        a = ratom(g)
        return g.pick(["sub_atom(%s, %d, %d, A, S)" % (a, g.r.randint(-1, 3), g.r.randint(-1, 3)),
                       "sub_atom(%s, B, %d, 0, S)" % (a, g.r.randint(0, 3)),
                       "sub_atom(%s, B, L, %s, S)" % (a, g.pick(["a", "-1", "1.0", "0"]))])
    return "difftest_text(with_output_to(atom(A), print(%s)), A, S)" % t


# Texts for the reader: operators, signs, quotes and escapes.
READ_TEXTS = [
    "f(X, Y, X)", "- 1", "-(1)", "- (1)", "a- -1", "[a|b]", "{a,b}", "'\\x41\\'",
    "0'a", "0' ", "\"ab\"", "a = \\+b", "- - a", "f(;)", "(a :- b, c)", "[a, b|c]",
    "1.0e10", "f(a;b)", "- (-1)", "\\+ (a,b)", "p :- \\+ q", "0b101", "0o17",
    "0xff", "1.5E3", "X = 'a b'", "a- - - b", "f(-)", "- - 1", "[-]", "(-) - (-)",
    "- (1) ^ 2", "-(1)^2", "- 1^2", "-(-(1))", "1 - -1", "a-(-1)", "[a|[]]", "'\\''",
    "f(a, -)", "- - -", "\\ \\ a", "f(:-)", "(:-) :- (:-)", "{-}", "[:-]", "- {a}",
    "- [1]", "- (a,b)", "a=..b", "'/*'", "f(/*)*/ a)", "0'\\\\", "0'''", "0''",
    "'\\n'", "a:b:c", "(a:b):c", "f(a:-b)", "[a:-b]", "{a:-b}", "- - - 1", "1e10",
    "1.0Inf", "0'\\n", "\"a\\\"b\"", "'a\\\nb'", "f(|)", "[a|b|c]", "f(a,)", "- ( 1 )",
]


# ---------------------------------------------------------------- format

def format_goal(g):
    parts = []
    args = []
    for _ in range(g.r.randint(1, 5)):
        k = g.r.randint(0, 21)
        col = g.pick(["", "", "0", "1", "2", "3", "5", "10"])
        if k == 0:
            parts.append("~w"); args.append(text_term(g, 1))
        elif k == 1:
            parts.append("~a"); args.append(ratom(g))
        elif k in (2, 3):
            parts.append("~%sd" % col); args.append(g.pick(SMALL_INTS + BIG_INTS + ["1.0", "a"]))
        elif k == 4:
            parts.append("~%sD" % col); args.append(g.pick(SMALL_INTS + BIG_INTS))
        elif k == 5:
            parts.append("~%sf" % col); args.append(g.pick(FLOATS[:12] + SMALL_INTS[:5] + ["12345678901234567890"]))
        elif k == 6:
            parts.append("~%se" % col); args.append(g.pick(FLOATS[:12] + ["3"]))
        elif k == 7:
            parts.append("~%sg" % col); args.append(g.pick(FLOATS[:10]))
        elif k == 8:
            parts.append("~s"); args.append(g.pick(["\"abc\"", "[104, 105]", "[]"]))
        elif k == 9:
            parts.append("~%sc" % col); args.append(g.pick(["65", "97", "126", "10"]))
        elif k == 10:
            parts.append("~%sr" % g.pick(["2", "8", "16", "36"])); args.append(g.pick(SMALL_INTS + BIG_INTS))
        elif k == 11:
            parts.append("~%sR" % g.pick(["2", "8", "16", "36"])); args.append(g.pick(SMALL_INTS + BIG_INTS))
        elif k == 12:
            parts.append("~i"); args.append("skipped")
        elif k == 13:
            parts.append("~*c"); args.append(str(g.r.randint(0, 4))); args.append("0'x")
        elif k == 14:
            parts.append("~n")
        elif k == 15:
            parts.append("~~")
        elif k == 16:
            parts.append(g.pick(["~t", "~`-t", "~`*t"]))
        elif k == 17:
            parts.append("~%s|" % g.pick(["", "0", "4", "8", "12", "20"]))
        elif k == 18:
            parts.append("~%s+" % g.pick(["", "2", "6", "10"]))
        elif k == 19:
            parts.append("~q"); args.append(text_term(g, 1))
        else:
            parts.append(g.pick(["ab", " ", "xyz ", "-"]))
    if g.r.random() < 0.05 and args:
        args.pop()
    if g.r.random() < 0.03:
        parts.append(g.pick(["~", "~z", "~9"]))
    fmt = "".join(parts)
    return "format(atom(A), %s, %s)" % (q(fmt), plist(args))


# ------------------------------------------------------------- built-ins

def small_value(g):
    return g.pick(["0", "1", "2", "3", "-1", "-2", "5", "1.0", "a", "_", "9223372036854775807",
                   "9223372036854775808", "-9223372036854775809", "[]", "f(1)"])


def some_list(g):
    items = [g.pick(["a", "b", "1", "X", "f(Y)", "[]", "2.5"]) for _ in range(g.r.randint(0, 4))]
    k = g.r.random()
    if k < 0.15:
        return "[%s|T]" % ", ".join(items or ["a"])
    if k < 0.25:
        return "[%s|z]" % ", ".join(items or ["a"])
    return plist(items)


def builtin_goal(g):
    v = lambda: small_value(g)
    k = g.r.randint(0, 17)
    if k == 0:
        return "between(%s, %s, X)" % (g.pick(["0", "1", "-2", "3", "a", "_", "1.0"]),
                                       g.pick(["0", "2", "4", "-1", "inf", "infinite", "b", "_", "2.0"]))
    if k == 1:
        return "between(%s, %s, %s)" % (g.pick(["0", "1", "9223372036854775806"]),
                                        g.pick(["3", "9223372036854775808", "inf"]), v())
    if k == 2:
        return "succ(%s, %s)" % (v(), v())
    if k == 3:
        return "plus(%s, %s, %s)" % (v(), v(), v())
    if k == 4:
        return "length(%s, %s)" % (some_list(g), g.pick(["N", "0", "1", "2", "3", "-1", "a", "1.0"]))
    if k == 5:
        return "length(L, %s)" % g.pick(["0", "2", "-1", "a", "1.0"])
    if k == 6:
        return "append(%s, %s, %s)" % (g.pick(["X", some_list(g)]), g.pick(["Y", some_list(g)]),
                                       some_list(g))
    if k == 7:
        return "%s(%s, %s, E)" % (g.pick(["nth0", "nth1"]), g.pick(["0", "1", "2", "-1", "a", "N"]),
                                  some_list(g))
    if k == 8:
        return "last(%s, X)" % some_list(g)
    if k == 9:
        return "atom_number(%s, N)" % q(g.pick(["12", "-3", "1.5", "0x1A", "0'a", " 3", "3 ", "1e10",
                                                "1.0e10", "a", "", "- 3", "+3", "0b2", "12a", "1.0Inf"]))
    if k == 10:
        return "atom_number(A, %s)" % g.pick(["12", "-3", "1.5", "N", "a"])
    if k == 11:
        return "atomic_list_concat(%s, %s, A)" % (
            plist([g.pick(["a", "b", "1", "2.5", "'c d'", "X", "f(x)", "[]"])
                   for _ in range(g.r.randint(0, 3))]), g.pick(["'-'", "''", "', '", "X", "1"]))
    if k == 12:
        return "atomic_list_concat(L, %s, %s)" % (g.pick(["'-'", "''", "','"]),
                                                  q(g.pick(["a-b-c", "-", "", "a--b", "abc", "a,b"])))
    if k == 13:
        return "atomic_list_concat(%s, A)" % plist([g.pick(["a", "b", "1", "2.5", "X", "f(x)", "'x y'"])
                                                  for _ in range(g.r.randint(0, 3))])
    if k == 14:
        return "number_chars(N, %s)" % plist([g.pick(["'1'", "'2'", "' '", "'.'", "'0'", "'-'", "a",
                                                       "'\\n'", "X", "'e'", "'x'", "''''"])
                                               for _ in range(g.r.randint(0, 4))])
    if k == 15:
        return "msort(%s, S)" % some_list(g)
    if k == 16:
        return "reverse(%s, R)" % some_list(g)
    return "%s(%s, %s)" % (g.pick(["memberchk", "member"]), g.pick(["a", "X", "f(Z)", "1"]),
                           some_list(g))


AREAS = {"arith": arith_goal, "terms": term_goal, "text": text_goal, "format": format_goal,
         "builtins": builtin_goal}


# ------------------------------------------------------------ comparison

FLOAT_RE = re.compile(r"(?<![\w'])-?\d+\.\d+(?:[eE][+-]?\d+)?")
QUOTED_RE = re.compile(r"'(?:[^'\\]|\\.)*'")
VARIABLE_RE = re.compile(r"_\d+")


def normal(line):
    """Floats outside quoted atoms written as their value, so that 1.0e10
    and 10000000000.0 agree; variable names in written text as _."""
    parts = []
    at = 0
    for m in QUOTED_RE.finditer(line):
        parts.append(FLOAT_RE.sub(lambda f: repr(float(f.group(0))), line[at:m.start()]))
        parts.append(VARIABLE_RE.sub("_", m.group(0)))
        at = m.end()
    parts.append(FLOAT_RE.sub(lambda f: repr(float(f.group(0))), line[at:]))
    return "".join(parts)


def run(cmd, folder, timeout):
    try:
        p = subprocess.run(cmd, cwd=folder, capture_output=True, timeout=timeout)
        out = p.stdout.decode("utf-8", "replace")
        return out, p.returncode, p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode("utf-8", "replace")
        return out, "timeout", ""


def answers(out):
    result = {}
    for line in out.splitlines():
        n, _, rest = line.partition(" ")
        if n.isdigit():
            result[int(n)] = normal(rest)
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tolvanec", default="build/release/tolvanec")
    ap.add_argument("--swipl", default="swipl")
    ap.add_argument("--area", choices=sorted(AREAS) + ["all"], default="all")
    ap.add_argument("--seed", type=int, default=20261216)
    ap.add_argument("--count", type=int, default=2000)
    ap.add_argument("--timeout", type=int, default=120)
    ap.add_argument("--keep", help="folder for goals.pl and the two outputs")
    args = ap.parse_args()

    areas = sorted(AREAS) if args.area == "all" else [args.area]
    rnd = random.Random(args.seed)
    goals = []
    for area in areas:
        for _ in range(args.count):
            goals.append(AREAS[area](Gen(rnd)))

    folder = args.keep or tempfile.mkdtemp(prefix="difftest.")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "goals.pl"), "w", encoding="utf-8") as f:
        for i, goal in enumerate(goals):
            f.write("g(%d, (%s)).\n" % (i, goal))
    driver = os.path.join(HERE, "driver.pl")
    ours, our_rc, our_err = run([os.path.abspath(args.tolvanec), "-l", driver],
                                folder, args.timeout)
    theirs, their_rc, _ = run([args.swipl, "--traditional", "-q", "-g", "main", "-t", "halt",
                               driver], folder, args.timeout)
    for name, text in (("tolvane.out", ours), ("swipl.out", theirs)):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
    a, b = answers(ours), answers(theirs)
    # Where both throw, the standard often leaves open which error comes
    # first: those differences come last.
    first, last = [], []
    for i, goal in enumerate(goals):
        if i not in a:
            print("STOPPED at goal %d (status %s): %s\n%s" % (i, our_rc, goal, our_err[-2000:]))
            break
        if i not in b:
            print("%s stopped at goal %d (status %s): %s" % (args.swipl, i, their_rc, goal))
            break
        if a[i] != b[i]:
            both = a[i].startswith("error(") and b[i].startswith("error(")
            (last if both else first).append("goal   %s\nours   %s\nswipl  %s\n" % (goal, a[i], b[i]))
    for text in first + last:
        print(text)
    print("%d goals, %d differ (%d of them both errors); files in %s"
          % (len(goals), len(first) + len(last), len(last), folder), file=sys.stderr)


if __name__ == "__main__":
    main()
