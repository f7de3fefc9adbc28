#!/usr/bin/env python3
"""Text-level checker of the IGES and STEP files quillon writes.

check_file(path) reads one file and returns

    {"format": "step" | "iges" | "unknown",
     "counts": {entity type: number of instances},
     "issues": [{"issue": short text, "count": n, "examples": [up to 5 short strings]}, ...]}

An empty issue list means the file passed every check. The checks look at the text only, so
they name faults that a CAD reader might repair quietly or answer by dropping an entity:
dangling references, broken column layout, knot vectors that disagree with their poles.
In the counts a STEP complex instance counts once under each of its parts; IGES entity types
are counted by their number (as a string).

As a script, `filecheck.py FILE...` prints one JSON object mapping each path to its report and
exits 1 when any file has an issue (2 when no file is named).

Python 3 standard library only. A malformed file gives issues, never an exception: each
statement or entity is checked on its own and a failure there is reported as an issue.
"""
import json
import math
import os
import re
import sys
from collections import Counter

MAX_EXAMPLES = 5
EXAMPLE_WIDTH = 120

# Text a C library may print for an infinity or a NaN.
_NONFINITE_TEXT = r"[+-]?(?:\d\.\#(?:INF|IND|QNAN|SNAN)\d*|inf(?:inity)?|nan(?:\([^)]*\))?)"
_NONFINITE = re.compile(r"(?i:" + _NONFINITE_TEXT + r")\Z")


class Report:
    """Issues grouped by their text, with a count and a few examples each."""

    def __init__(self):
        self.counts = Counter()
        self._issues = {}

    def add(self, issue, example=None):
        entry = self._issues.setdefault(issue, [0, []])
        entry[0] += 1
        if example is not None and len(entry[1]) < MAX_EXAMPLES:
            text = str(example)
            if len(text) > EXAMPLE_WIDTH:
                text = text[:EXAMPLE_WIDTH - 3] + "..."
            entry[1].append(text)

    def result(self, fmt):
        issues = [{"issue": name, "count": n, "examples": examples}
                  for name, (n, examples) in sorted(self._issues.items())]
        return {"format": fmt, "counts": dict(sorted(self.counts.items())), "issues": issues}


def _format_by_extension(path):
    ext = os.path.splitext(path)[1].lower()
    if ext in (".stp", ".step"):
        return "step"
    if ext in (".igs", ".iges"):
        return "iges"
    return "unknown"


def detect_format(path, text):
    """The format of a file, from the start of its text, else from its name's extension."""
    if "ISO-10303-21" in text[:200]:
        return "step"
    first = text.split("\n", 1)[0].rstrip("\r")
    if len(first) >= 73 and first[72] == "S":
        return "iges"
    return _format_by_extension(path)


def check_file(path):
    rep = Report()
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        rep.add("file cannot be read", e)
        return rep.result(_format_by_extension(path))
    text = data.decode("latin-1")
    fmt = detect_format(path, text)
    try:
        if fmt == "step":
            _check_step(text, rep)
        elif fmt == "iges":
            _check_iges(text, rep)
        else:
            rep.add("not recognised as STEP or IGES", os.path.basename(path))
    except Exception as e:  # a fault of the checker itself still has to fail the file
        rep.add("checker failed", "%s: %s" % (type(e).__name__, e))
    return rep.result(fmt)


# ----------------------------------------------------------------------------------- STEP

_STEP_TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>/\*.*?\*/)
  | (?P<string>'(?:[^']|'')*')
  | (?P<magic>(?:END-)?ISO-10303-21)
  | (?P<nonfinite>(?i:""" + _NONFINITE_TEXT + r"""))(?![\w.])
  | (?P<number>[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)
  | (?P<enum>\.[A-Za-z_][A-Za-z0-9_]*\.)
  | (?P<ref>\#\d+)
  | (?P<keyword>!?[A-Za-z_][A-Za-z0-9_]*)
  | (?P<binary>"[0-9A-Fa-f]*")
  | (?P<punct>[(),=;$*])
""", re.S | re.X)

_OPEN = ("punct", "(")
_CLOSE = ("punct", ")")
_END = (None, None)


class _Ref:
    __slots__ = ("id",)

    def __init__(self, ident):
        self.id = ident

    def __repr__(self):
        return "#%d" % self.id


class _Enum(str):
    pass


class _Str(str):
    pass


_DERIVED = _Enum("*")


def _step_statements(text):
    """Splits the text at the ';' outside strings and comments.

    Returns ([(line, tokens, lexical error or None)], the unterminated rest or None); a token is
    (kind, text)."""
    stmts = []
    tokens, first_line, error = [], None, None
    pos, line, n = 0, 1, len(text)
    while pos < n:
        m = _STEP_TOKEN.match(text, pos)
        if m is None:
            if error is None:
                error = "unexpected character %r" % text[pos]
            if first_line is None:
                first_line = line
            pos += 1
            continue
        kind, value = m.lastgroup, m.group()
        pos = m.end()
        if kind in ("space", "comment"):
            line += value.count("\n")
            continue
        if first_line is None:
            first_line = line
        line += value.count("\n")
        if value == ";" and kind == "punct":
            stmts.append((first_line, tokens, error))
            tokens, first_line, error = [], None, None
        else:
            tokens.append((kind, value))
    rest = (first_line, tokens, error) if tokens or error else None
    return stmts, rest


class _StepParser:
    """Recursive descent over the tokens of one statement."""

    def __init__(self, tokens, on_nonfinite):
        self.toks = tokens
        self.i = 0
        self.on_nonfinite = on_nonfinite

    def peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else _END

    def take(self, kind, value=None):
        tok = self.peek()
        if tok[0] != kind or (value is not None and tok[1] != value):
            raise ValueError("expected %s, found %s" % (value or kind, tok[1] or "the end"))
        self.i += 1
        return tok[1]

    def at_end(self):
        return self.i >= len(self.toks)

    def args(self):
        self.take("punct", "(")
        out = []
        if self.peek() == _CLOSE:
            self.i += 1
            return out
        while True:
            out.append(self.value())
            sep = self.take("punct")
            if sep == ")":
                return out
            if sep != ",":
                raise ValueError("expected ',' or ')', found %r" % sep)

    def value(self):
        kind, text = self.peek()
        if (kind, text) == _OPEN:
            return self.args()
        self.i += 1
        if kind == "number":
            v = float(text) if any(c in text for c in ".eE") else int(text)
            if not math.isfinite(v):
                self.on_nonfinite(text)
            return v
        if kind == "nonfinite":
            self.on_nonfinite(text)
            return math.nan
        if kind == "string":
            return _Str(text[1:-1].replace("''", "'"))
        if kind == "enum":
            return _Enum(text[1:-1])
        if kind == "ref":
            return _Ref(int(text[1:]))
        if kind == "binary":
            return _Str(text)
        if (kind, text) == ("punct", "$"):
            return None
        if (kind, text) == ("punct", "*"):
            return _DERIVED
        if kind == "keyword":  # a typed parameter such as LENGTH_MEASURE(1.)
            inner = self.args()
            if len(inner) != 1:
                raise ValueError("typed parameter %s holds %d values" % (text, len(inner)))
            return inner[0]
        raise ValueError("unexpected %s" % (text or "end of statement"))


def _parse_instance(tokens, on_nonfinite):
    """'#N=TYPE(...)' or '#N=(A(...)B(...))' -> (N, [(type, args)], complex?)."""
    p = _StepParser(tokens, on_nonfinite)
    ident = int(p.take("ref")[1:])
    p.take("punct", "=")
    parts = []
    is_complex = p.peek() == _OPEN
    if is_complex:
        p.i += 1
        while p.peek() != _CLOSE:
            name = p.take("keyword")
            parts.append((name, p.args()))
        p.i += 1
        if not parts:
            raise ValueError("complex instance without parts")
    else:
        name = p.take("keyword")
        parts.append((name, p.args()))
    if not p.at_end():
        raise ValueError("text after the instance: %s" % p.peek()[1])
    return ident, parts, is_complex


def _references(values):
    stack = list(values)
    while stack:
        v = stack.pop()
        if isinstance(v, list):
            stack.extend(v)
        elif isinstance(v, _Ref):
            yield v.id


def _step_int(v):
    if type(v) is not int:
        raise ValueError("expected an integer, found %r" % (v,))
    return v


def _step_real(v):
    if type(v) not in (int, float):
        raise ValueError("expected a number, found %r" % (v,))
    return float(v)


def _step_list(v):
    if not isinstance(v, list):
        raise ValueError("expected a list, found %r" % (v,))
    return v


def _knot_checks(rep, kind, where, degree, npoles, mults, knots):
    """The knot vector given as distinct knots and their multiplicities."""
    if degree < 1:
        rep.add(kind + ": degree below 1", "%s: %d" % (where, degree))
        return
    if len(mults) != len(knots):
        rep.add(kind + ": knot multiplicities and knots differ in number",
                "%s: %d vs %d" % (where, len(mults), len(knots)))
    if sum(mults) != npoles + degree + 1:
        rep.add(kind + ": sum of multiplicities is not poles + degree + 1",
                "%s: %d vs %d + %d + 1" % (where, sum(mults), npoles, degree))
    if any(not 1 <= m <= degree + 1 for m in mults):
        rep.add(kind + ": multiplicity outside 1..degree+1", "%s: %s" % (where, mults))
    _ascending(rep, kind, where, knots)


def _ascending(rep, kind, where, knots):
    if any(b < a for a, b in zip(knots, knots[1:])):
        rep.add(kind + ": knots decreasing", "%s: %s" % (where, knots))


def _weight_checks(rep, kind, where, weights):
    bad = [w for w in weights if not w > 0]
    if bad:
        rep.add(kind + ": weight not positive", "%s: %s" % (where, bad[0]))


def _step_surface(rep, tag, surface, knots, weights, poles_of):
    """surface: the 7 attributes of B_SPLINE_SURFACE (no name); knots: the 5 of its knot part."""
    kind = "B-spline surface"
    udeg, vdeg = _step_int(surface[0]), _step_int(surface[1])
    rows = [_step_list(r) for r in _step_list(surface[2])]
    if not rows or not rows[0]:
        raise ValueError("empty control point grid")
    nu, nv = len(rows), len(rows[0])
    if any(len(r) != nv for r in rows):
        rep.add(kind + ": control point grid not rectangular", tag)
    poles_of.append((tag, [p for r in rows for p in r]))
    umult = [_step_int(m) for m in _step_list(knots[0])]
    vmult = [_step_int(m) for m in _step_list(knots[1])]
    uknots = [_step_real(k) for k in _step_list(knots[2])]
    vknots = [_step_real(k) for k in _step_list(knots[3])]
    _knot_checks(rep, kind, tag + " u", udeg, nu, umult, uknots)
    _knot_checks(rep, kind, tag + " v", vdeg, nv, vmult, vknots)
    if weights is not None:
        wrows = [_step_list(r) for r in _step_list(weights)]
        if [len(r) for r in wrows] != [len(r) for r in rows]:
            rep.add(kind + ": weight grid shape differs from the control point grid", tag)
        _weight_checks(rep, kind, tag, [_step_real(w) for r in wrows for w in r])


def _step_curve(rep, tag, curve, knots, weights, poles_of):
    """curve: the 5 attributes of B_SPLINE_CURVE (no name); knots: the 3 of its knot part."""
    kind = "B-spline curve"
    degree = _step_int(curve[0])
    poles = _step_list(curve[1])
    poles_of.append((tag, poles))
    mults = [_step_int(m) for m in _step_list(knots[0])]
    values = [_step_real(k) for k in _step_list(knots[1])]
    _knot_checks(rep, kind, tag, degree, len(poles), mults, values)
    if weights is not None:
        w = [_step_real(x) for x in _step_list(weights)]
        if len(w) != len(poles):
            rep.add(kind + ": weight count differs from the pole count", tag)
        _weight_checks(rep, kind, tag, w)


# entity: (attributes of the simple instance, geometry part, its size, knot part size, rational
# part, checker)
_BSPLINES = {
    "B_SPLINE_SURFACE_WITH_KNOTS": (13, "B_SPLINE_SURFACE", 7, 5, "RATIONAL_B_SPLINE_SURFACE",
                                    _step_surface),
    "B_SPLINE_CURVE_WITH_KNOTS": (9, "B_SPLINE_CURVE", 5, 3, "RATIONAL_B_SPLINE_CURVE", _step_curve),
}


def _step_bspline(rep, ident, parts, is_complex, poles_of):
    tag = "#%d" % ident
    byname = dict(parts)
    for entity, (nsimple, base, nbase, nknots, rational, check) in _BSPLINES.items():
        if entity not in byname:
            continue
        if not is_complex:
            args = byname[entity]
            if len(args) != nsimple:
                rep.add(entity + ": wrong number of attributes", "%s: %d, not %d" % (tag, len(args), nsimple))
                return
            check(rep, tag, args[1:1 + nbase], args[1 + nbase:], None, poles_of)
            return
        pieces = {entity: nknots, base: nbase}
        if rational in byname:
            pieces[rational] = 1
        for name, size in pieces.items():
            if name not in byname:
                rep.add("complex B-spline instance lacks " + name, tag)
                return
            if len(byname[name]) != size:
                rep.add(name + ": wrong number of attributes",
                        "%s: %d, not %d" % (tag, len(byname[name]), size))
                return
        weights = byname[rational][0] if rational in byname else None
        check(rep, tag, byname[base], byname[entity], weights, poles_of)
        return


_SECTION_WORDS = ("ISO-10303-21", "HEADER", "DATA", "ENDSEC", "END-ISO-10303-21")


def _section_word(toks):
    """The word of a statement that opens or closes a section of the file, else None."""
    if toks and toks[0][0] in ("magic", "keyword") and toks[0][1] in _SECTION_WORDS:
        if len(toks) == 1 or (toks[0][1] == "DATA" and toks[1] == _OPEN):  # DATA may have parameters
            return toks[0][1]
    return None


def _declared_id(toks):
    """N of a statement that starts '#N=', else None."""
    if len(toks) > 1 and toks[0][0] == "ref" and toks[1] == ("punct", "="):
        return int(toks[0][1][1:])
    return None


def _check_step(text, rep):
    stmts, rest = _step_statements(text)
    section = None              # "header", "data", "after" (between or after sections), "end"
    seen = set()
    types_of = {}               # instance id -> set of its type names
    uses = []                   # (instance id, referenced id)
    poles_of = []               # (B-spline tag, its control point values)
    header_names = set()
    if not stmts or stmts[0][1] != [("magic", "ISO-10303-21")]:
        rep.add("STEP file does not start with ISO-10303-21;")
    for line, toks, error in stmts:
        where = "line %d" % line
        if error is not None:
            rep.add("STEP statement unreadable", "%s: %s" % (where, error))
            if section == "data" and _declared_id(toks) is not None:
                types_of.setdefault(_declared_id(toks), set())   # defined, if unreadable
            continue
        word = _section_word(toks)
        if word is not None:
            opened = section in ("header", "data")
            if word == "ENDSEC" and not opened:
                rep.add("STEP ENDSEC outside a section", where)
            if word in ("HEADER", "DATA", "END-ISO-10303-21") and opened:
                rep.add("STEP section not closed by ENDSEC", where)
            section = {"ISO-10303-21": section, "ENDSEC": "after", "END-ISO-10303-21": "end"}.get(
                word, word.lower())
            seen.add(section)
            continue

        def nonfinite(value, where=where):
            rep.add("non-finite number", "%s: %s" % (where, value))

        if section == "header":
            try:
                p = _StepParser(toks, nonfinite)
                header_names.add(p.take("keyword"))
                p.args()
                if not p.at_end():
                    raise ValueError("text after the entity")
            except Exception as e:
                rep.add("STEP header entity unreadable", "%s: %s" % (where, e))
            continue
        if section != "data":
            rep.add("STEP statement outside HEADER and DATA", where)
            continue
        try:
            ident, parts, is_complex = _parse_instance(toks, nonfinite)
        except Exception as e:
            rep.add("STEP instance unreadable", "%s: %s" % (where, e))
            if _declared_id(toks) is not None:
                types_of.setdefault(_declared_id(toks), set())
            continue
        if ident in types_of:
            rep.add("STEP instance id defined twice", "#%d (%s)" % (ident, where))
        types_of.setdefault(ident, set()).update(name for name, _ in parts)
        for name, _ in parts:
            rep.counts[name] += 1
        uses.extend((ident, r) for _, args in parts for r in _references(args))
        try:
            _step_bspline(rep, ident, parts, is_complex, poles_of)
        except Exception as e:
            rep.add("B-spline instance unreadable", "#%d: %s" % (ident, e))
    if rest is not None:
        rep.add("STEP text after the last ';'", "line %s" % rest[0])
    for name, issue in (("header", "STEP file has no HEADER section"),
                        ("data", "STEP file has no DATA section"),
                        ("end", "STEP file lacks END-ISO-10303-21;")):
        if name not in seen:
            rep.add(issue)
    if section in ("header", "data"):
        rep.add("STEP section not closed by ENDSEC", "at the end of the file")
    if "header" in seen:
        for name in ("FILE_DESCRIPTION", "FILE_NAME", "FILE_SCHEMA"):
            if name not in header_names:
                rep.add("STEP header lacks " + name)
    for ident, target in uses:
        if target not in types_of:
            rep.add("STEP reference to an undefined instance", "#%d in #%d" % (target, ident))
    for tag, poles in poles_of:
        for p in poles:
            if not isinstance(p, _Ref):
                rep.add("B-spline control point is not a reference", "%s: %r" % (tag, p))
            elif p.id in types_of and types_of[p.id] and "CARTESIAN_POINT" not in types_of[p.id]:
                rep.add("B-spline control point is not a CARTESIAN_POINT",
                        "%s: #%d is %s" % (tag, p.id, "+".join(sorted(types_of[p.id]))))


# ----------------------------------------------------------------------------------- IGES

_IGES_INT = re.compile(r"[+-]?[0-9]+\Z")
_IGES_REAL = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[EeDd][+-]?[0-9]+)?\Z")
_HOLLERITH = re.compile(r" *([0-9]+)H")
_LINE_END = re.compile(r"[SGDPT][ 0-9]{6}[0-9]\Z")


class _Hollerith(str):
    pass


def _iges_int(text):
    if isinstance(text, _Hollerith):
        raise ValueError("string %r where an integer belongs" % str(text))
    t = text.strip()
    if t == "":
        return 0
    if not _IGES_INT.match(t):
        raise ValueError("not an integer: %r" % t)
    return int(t)


def _iges_real(text):
    if isinstance(text, _Hollerith):
        raise ValueError("string %r where a number belongs" % str(text))
    t = text.strip()
    if t == "":
        return 0.0
    if _NONFINITE.match(t):
        return math.nan         # reported by the scan for non-finite numbers
    if not _IGES_REAL.match(t):
        raise ValueError("not a number: %r" % t)
    return float(t.replace("D", "E").replace("d", "e"))


def _iges_nonfinite(field):
    if isinstance(field, _Hollerith):
        return False
    t = field.strip()
    if _NONFINITE.match(t):
        return True
    return bool(_IGES_REAL.match(t)) and not math.isfinite(float(t.replace("D", "E").replace("d", "e")))


def _split_params(text, pd, rd):
    """The fields of one free-format record, Hollerith strings as _Hollerith.

    Returns (fields, whether the record delimiter ended it); raises ValueError on a Hollerith
    string that runs past the end or is followed by anything but a delimiter."""
    fields, i, n = [], 0, len(text)
    while True:
        m = _HOLLERITH.match(text, i)
        if m:
            end = m.end() + int(m.group(1))
            if end > n:
                raise ValueError("Hollerith string %r runs past the end" % text[i:i + 20].strip())
            value = _Hollerith(text[m.end():end])
            i = end
            while i < n and text[i] == " ":
                i += 1
            if i < n and text[i] not in (pd, rd):
                raise ValueError("text after Hollerith string %r" % str(value))
        else:
            j = i
            while j < n and text[j] not in (pd, rd):
                j += 1
            value = text[i:j].strip()
            i = j
        if i >= n:
            if value:
                fields.append(value)
            return fields, False
        fields.append(value)
        i += 1
        if text[i - 1] == rd:
            return fields, True


# Global parameters (1-based) that hold numbers.
_GLOBAL_NUMBERS = (7, 8, 9, 10, 11, 13, 14, 16, 17, 19, 20, 23, 24)


def _iges_global(lines, rep):
    """Checks the Global section; returns its (parameter, record) delimiters."""
    pd, rd = ",", ";"
    if not lines:
        return pd, rd
    text = "".join(l[:72] for l in lines)
    s = text.lstrip(" ")
    if s.startswith("1H"):
        pd, s = s[2:3], s[3:].lstrip(" ")
    if not pd or not s.startswith(pd):
        rep.add("IGES global section does not start with its delimiters", text[:20])
        return ",", ";"
    s = s[1:].lstrip(" ")
    if s.startswith("1H"):
        rd = s[2:3]
    elif not (s.startswith(pd) or s.startswith(";")):
        rep.add("IGES global section does not start with its delimiters", text[:20])
        return ",", ";"
    if not rd or rd == pd:
        rep.add("IGES global section delimiters unusable", "%r %r" % (pd, rd))
        return ",", ";"
    try:
        fields, ended = _split_params(text, pd, rd)
    except ValueError as e:
        rep.add("IGES global section unreadable", e)
        return pd, rd
    if not ended:
        rep.add("IGES global section lacks the record delimiter")
    if len(fields) < 24:
        rep.add("IGES global section has fewer than 24 parameters", len(fields))
    for k in _GLOBAL_NUMBERS:
        if k <= len(fields):
            try:
                _iges_real(fields[k - 1])
            except ValueError as e:
                rep.add("IGES global parameter is not a number", "parameter %d: %s" % (k, e))
    for k, f in enumerate(fields, 1):
        if _iges_nonfinite(f):
            rep.add("non-finite number", "global parameter %d: %s" % (k, f.strip()))
    return pd, rd


def _ptrs_102(f):
    return [(f[1 + k], True) for k in range(_iges_int(f[0]))]


def _ptrs_141(f):
    out, i = [(f[2], True)], 4
    for _ in range(_iges_int(f[3])):
        k = _iges_int(f[i + 2])
        out.append((f[i], True))
        out.extend((f[i + 3 + j], True) for j in range(k))
        i += 3 + k
    return out


def _ptrs_142(f):
    return [(f[1], True), (f[2], False), (f[3], False)]


def _ptrs_143(f):
    return [(f[1], True)] + [(f[3 + k], True) for k in range(_iges_int(f[2]))]


def _ptrs_144(f):
    outer = _iges_int(f[1]) == 1
    return [(f[0], True), (f[3], outer)] + [(f[4 + k], True) for k in range(_iges_int(f[2]))]


def _ptrs_186(f):
    return [(f[0], True)] + [(f[3 + 2 * k], True) for k in range(_iges_int(f[2]))]


def _ptrs_508(f):
    out, i = [], 1
    for _ in range(_iges_int(f[0])):
        k = _iges_int(f[i + 4])
        out.append((f[i + 1], True))
        out.extend((f[i + 6 + 2 * j], True) for j in range(k))
        i += 5 + 2 * k
    return out


def _ptrs_510(f):
    return [(f[0], True)] + [(f[3 + k], True) for k in range(_iges_int(f[1]))]


def _ptrs_514(f):
    return [(f[1 + 2 * k], True) for k in range(_iges_int(f[0]))]


# Entity type -> the pointer fields of its parameter data (field, whether 0 is refused).
_POINTER_FIELDS = {102: _ptrs_102, 141: _ptrs_141, 142: _ptrs_142, 143: _ptrs_143, 144: _ptrs_144,
                   186: _ptrs_186, 508: _ptrs_508, 510: _ptrs_510, 514: _ptrs_514}


def _length_fits(f, base):
    """True when the record ends after base fields, or after the optional groups of
    associativity and property pointers (a count, then that many pointers, twice)."""
    i = base
    for _ in range(2):
        if i == len(f):
            return True
        try:
            count = _iges_int(f[i])
        except (ValueError, IndexError):
            return False
        if count < 0:
            return False
        i += 1 + count
    return i == len(f)


def _check_126(rep, tag, f):
    kind = "126 B-spline curve"
    k, m = _iges_int(f[0]), _iges_int(f[1])
    if m < 1 or k < m:
        rep.add(kind + ": impossible K or M", "%s: K=%d M=%d" % (tag, k, m))
        return
    nk, nw = k + m + 2, k + 1
    base = 6 + nk + 4 * nw + 5
    if not _length_fits(f, base):
        rep.add(kind + ": parameter count differs from what K and M give",
                "%s: %d, expected %d" % (tag, len(f), base))
        return
    values = [_iges_real(x) for x in f[6:base]]
    knots, weights = values[:nk], values[nk:nk + nw]
    v0, v1 = values[nk + 4 * nw:nk + 4 * nw + 2]
    _ascending(rep, kind, tag, knots)
    _weight_checks(rep, kind, tag, weights)
    if not _in_knots(v0, v1, knots[m], knots[k + 1]):
        rep.add(kind + ": parameter range outside the knots", "%s: %g..%g" % (tag, v0, v1))


def _check_128(rep, tag, f):
    kind = "128 B-spline surface"
    k1, k2, m1, m2 = (_iges_int(x) for x in f[:4])
    if m1 < 1 or m2 < 1 or k1 < m1 or k2 < m2:
        rep.add(kind + ": impossible K or M", "%s: K1=%d K2=%d M1=%d M2=%d" % (tag, k1, k2, m1, m2))
        return
    n1, n2, nw = k1 + m1 + 2, k2 + m2 + 2, (k1 + 1) * (k2 + 1)
    base = 9 + n1 + n2 + 4 * nw + 4
    if not _length_fits(f, base):
        rep.add(kind + ": parameter count differs from what K1, K2, M1, M2 give",
                "%s: %d, expected %d" % (tag, len(f), base))
        return
    values = [_iges_real(x) for x in f[9:base]]
    s, t = values[:n1], values[n1:n1 + n2]
    weights = values[n1 + n2:n1 + n2 + nw]
    u0, u1, v0, v1 = values[-4:]
    _ascending(rep, kind, tag + " S", s)
    _ascending(rep, kind, tag + " T", t)
    _weight_checks(rep, kind, tag, weights)
    if not (_in_knots(u0, u1, s[m1], s[k1 + 1]) and _in_knots(v0, v1, t[m2], t[k2 + 1])):
        rep.add(kind + ": parameter range outside the knots",
                "%s: %g..%g x %g..%g" % (tag, u0, u1, v0, v1))


def _in_knots(a, b, lo, hi):
    tol = 1e-9 * max(1.0, abs(lo), abs(hi))
    return lo - tol <= a < b <= hi + tol


def _check_iges(text, rep):
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    sections = {s: [] for s in "SGDPT"}
    latest = 0
    for no, raw in enumerate(lines, 1):
        line = raw.rstrip("\r")
        if len(line) != 80:
            rep.add("IGES line not 80 columns", "line %d: %d columns" % (no, len(line)))
            if _LINE_END.search(line):      # keep reading it by its letter and number at the end
                line = line[:-8].ljust(72)[:72] + line[-8:]
        if len(line) < 73:
            continue
        line = line.ljust(80)
        letter = line[72]
        if letter not in sections:
            rep.add("IGES section letter in column 73 unknown", "line %d: %r" % (no, letter))
            continue
        order = "SGDPT".index(letter)
        if order < latest:
            rep.add("IGES sections out of order", "line %d: %s after %s" % (no, letter, "SGDPT"[latest]))
        latest = max(latest, order)
        expected = len(sections[letter]) + 1
        seq = line[73:80].strip()
        if not _IGES_INT.match(seq) or int(seq) != expected:
            rep.add("IGES sequence number out of order", "line %d: %s%s, expected %d" % (no, letter, seq, expected))
        sections[letter].append(line)
    for s in "SGT":
        if not sections[s]:
            rep.add("IGES section missing", s)

    terminate = sections["T"]
    if len(terminate) > 1:
        rep.add("IGES has more than one Terminate line", len(terminate))
    if terminate:
        for i, s in enumerate("SGDP"):
            field = terminate[0][8 * i:8 * i + 8]
            if field[:1] != s or not _IGES_INT.match(field[1:].strip()):
                rep.add("IGES Terminate line unreadable", repr(field))
            elif int(field[1:]) != len(sections[s]):
                rep.add("IGES Terminate count differs from the section",
                        "%s: %d vs %d lines" % (s, int(field[1:]), len(sections[s])))

    pd, rd = _iges_global(sections["G"], rep)

    directory, params = sections["D"], sections["P"]
    if len(directory) % 2:
        rep.add("IGES directory section has an odd number of lines", len(directory))
    entries = {}
    records = []
    for k in range(0, len(directory) - 1, 2):
        de = k + 1
        first, second = directory[k], directory[k + 1]
        try:
            etype, ptr = _iges_int(first[0:8]), _iges_int(first[8:16])
            etype2, count = _iges_int(second[0:8]), _iges_int(second[24:32])
        except ValueError as e:
            rep.add("IGES directory entry unreadable", "DE %d: %s" % (de, e))
            entries[de] = None          # it exists: pointers to it are not faults of their own
            continue
        if etype != etype2:
            rep.add("IGES entity type differs between the two directory lines",
                    "DE %d: %d vs %d" % (de, etype, etype2))
        rep.counts[str(etype)] += 1
        entries[de] = etype
        if ptr < 1 or count < 1 or ptr + count - 1 > len(params):
            rep.add("IGES parameter pointer or line count outside the P section",
                    "DE %d: P lines %d..%d of %d" % (de, ptr, ptr + count - 1, len(params)))
            continue
        records.append((de, etype, ptr, count))

    for de, etype, ptr, count in records:
        tag = "DE %d" % de
        chunk = params[ptr - 1:ptr - 1 + count]
        for no, line in enumerate(chunk, ptr):
            back = line[64:72].strip()
            if not _IGES_INT.match(back) or int(back) != de:
                rep.add("IGES P line does not carry its DE number in columns 66-72",
                        "%s: P line %d has %r" % (tag, no, back))
                break
        try:
            fields, ended = _split_params("".join(l[:64] for l in chunk), pd, rd)
        except ValueError as e:
            rep.add("IGES parameter record unreadable", "%s: %s" % (tag, e))
            continue
        if not ended:
            rep.add("IGES parameter record lacks the record delimiter", tag)
        try:
            own = _iges_int(fields[0]) if fields else None
        except ValueError:
            own = None
        if own != etype:
            rep.add("IGES parameter record does not start with the DE's entity type",
                    "%s: %r vs %d" % (tag, fields[0] if fields else "", etype))
            continue
        for k, f in enumerate(fields):
            if _iges_nonfinite(f):
                rep.add("non-finite number", "%s parameter %d: %s" % (tag, k, f.strip()))
        f = fields[1:]
        try:
            if etype == 126:
                _check_126(rep, tag, f)
            elif etype == 128:
                _check_128(rep, tag, f)
            elif etype in _POINTER_FIELDS:
                for value, required in _POINTER_FIELDS[etype](f):
                    p = _iges_int(value)
                    if p in entries or (p == 0 and not required):
                        continue
                    rep.add("IGES pointer does not name a directory entry",
                            "%s (type %d): %d" % (tag, etype, p))
        except Exception as e:
            rep.add("IGES type %d parameter record unreadable" % etype, "%s: %s" % (tag, e))


def main(argv):
    if not argv:
        sys.stderr.write("usage: filecheck.py FILE...\n")
        return 2
    reports = {path: check_file(path) for path in argv}
    print(json.dumps(reports, indent=1))
    return 1 if any(r["issues"] for r in reports.values()) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
