#!/usr/bin/python3
"""Compares the rules the CSS engine keeps from each sheet of a corpus with
python3-tinycss2's parse of the same text: rule blocks, error recovery,
declarations, values, !important, @media all/handheld and the first
@import address."""
import subprocess
import sys
from pathlib import Path

import tinycss2


def norm(text):
    # White space runs made one space; none just inside the braces of a
    # block (a block the sheet's end closes is serialised with its closer).
    text = " ".join(text.split())
    return text.replace("{ ", "{").replace(" }", "}")


def has_error(nodes):
    """A bad string or bad url() anywhere in the value, nested blocks too."""
    for t in nodes:
        if t.type == "error" and t.kind in ("bad-string", "bad-url"):
            return True
        inner = getattr(t, "content", None) or getattr(t, "arguments", None)
        if inner and has_error(inner):
            return True
    return False


def value_text(nodes):
    return norm(tinycss2.serialize(nodes))


def selector(prelude):
    """The selector list in the dump's form, or None when a selector is not
    of the kinds the engine takes (type, *, #id, .class, descendant, child)."""
    groups, current, compound, pending = [], [], None, None
    tokens = [t for t in prelude if t.type != "comment"]

    def close():
        nonlocal compound
        if compound is not None:
            current.append((pending_comb[0], compound))
            compound = None
            pending_comb[0] = ""

    pending_comb = [""]
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t.type == "whitespace":
            if compound is not None:
                close()
                pending_comb[0] = " "
        elif t.type == "literal" and t.value == ",":
            close()
            if not current or pending_comb[0] == " > ":
                return None
            groups.append(current)
            current, pending_comb[0] = [], ""
        elif t.type == "literal" and t.value == ">":
            close()
            if not current or pending_comb[0] == " > ":
                return None
            pending_comb[0] = " > "
        elif t.type == "literal" and t.value == "*" and compound is None:
            compound = {"tag": "*", "id": "", "cls": []}
        elif t.type == "ident" and compound is None:
            compound = {"tag": t.value.lower(), "id": "", "cls": []}
        elif t.type == "literal" and t.value == "." and i + 1 < len(tokens) and tokens[i + 1].type == "ident":
            compound = compound or {"tag": "*", "id": "", "cls": []}
            compound["cls"].append(tokens[i + 1].value)
            i += 1
        elif t.type == "hash" and t.is_identifier:
            compound = compound or {"tag": "*", "id": "", "cls": []}
            if compound["id"]:
                return None
            compound["id"] = t.value
        else:
            return None
        i += 1
    close()
    if not current or pending_comb[0] == " > ":
        return None
    groups.append(current)
    out = []
    for g in groups:
        s = ""
        for n, (comb, c) in enumerate(g):
            s += (comb if n else "") + c["tag"] + ("#" + c["id"] if c["id"] else "") + "".join("." + k for k in c["cls"])
        out.append(s)
    return ", ".join(out)


def media_applies(prelude):
    parts = tinycss2.serialize(prelude).split(",")
    for p in parts:
        words = p.split()
        if words and words[0].lower() == "only":
            words = words[1:]
        if len(words) == 1 and words[0].lower() in ("all", "handheld") and \
                all(c.isalnum() or c == "-" for c in words[0]):
            return True
    return False


def expected(text, names):
    lines = []
    rules = tinycss2.parse_stylesheet(text, skip_comments=True, skip_whitespace=True)
    for r in rules:
        if r.type == "at-rule" and r.lower_at_keyword == "import":
            parts = [t for t in r.prelude if t.type != "whitespace"]
            if parts and parts[0].type in ("string", "url"):
                lines.append("IMPORT\t" + parts[0].value)
            elif parts and parts[0].type == "function" and parts[0].lower_name == "url":
                args = [t for t in parts[0].arguments if t.type != "whitespace"]
                if args and args[0].type == "string":
                    lines.append("IMPORT\t" + args[0].value)
            break
        if r.type == "at-rule" and r.lower_at_keyword == "charset":
            continue
        break
    out = []

    def rule_list(rules, in_media):
        for r in rules:
            if r.type == "at-rule":
                if r.lower_at_keyword == "media" and not in_media and r.content is not None and media_applies(r.prelude):
                    rule_list(tinycss2.parse_rule_list(r.content, skip_comments=True, skip_whitespace=True), True)
                continue
            if r.type != "qualified-rule":
                continue
            sel = selector(r.prelude)
            if sel is None:
                continue
            decls = []
            for d in tinycss2.parse_declaration_list(r.content, skip_comments=True, skip_whitespace=True):
                if d.type != "declaration" or d.lower_name not in names:
                    continue
                v = value_text(d.value)
                # A declaration with a string cut by a line break or a bad
                # url() is dropped; a string the sheet's end closes is kept.
                if v and not has_error(d.value):
                    decls.append("DECL\t%s\t%s\t%d" % (d.lower_name, v, 1 if d.important else 0))
            if decls:
                out.append("RULE\t" + sel)
                out.extend(decls)

    rule_list(rules, False)
    return lines + out


def ours(dump, path):
    text = subprocess.run([dump, str(path)], check=True, capture_output=True).stdout.decode("utf-8")
    lines = []
    for record in text.split("\x1e")[:-1]:
        fields = record.split("\x1f")
        if fields[0] == "DECL":
            _, name, value, imp = fields
            # Both sides' values in tinycss2's serialisation.
            value = value_text(tinycss2.parse_component_value_list(value))
            lines.append("DECL\t%s\t%s\t%s" % (name, value, imp))
        else:
            lines.append("\t".join(fields))
    return lines


PIECES = [
    "p", "div", "a", "*", ".x", "#top", "ul li", "div > p", "p.note", "h1, h2", "a:link", "td[x]", "b + i",
    " ", "\n", "\t", "/* c */", "/* open", ",", ">", "{", "}", ";", ":", "!", "important", "!important",
    "color", "COLOR", "width", "font-family", "-wap-marquee-loop", "text-align", "float", "unknown",
    "red", "#abc", "#1x", "12px", "-3.5e2em", "+.5", "50%", "url(a.png)", "url( 'b.png' )", "url(a b)",
    "rgb(1, 2, 3)", "calc(1px + (2px))", "'str'", '"esc\\"aped"', "'open", "\\66 oo", "\\",
    "@media handheld {", "@media print {", "@media all, screen {", "@import 'x.css';", "@charset 'u';",
    "@page {", "@font-face", "<!--", "-->", "(", ")", "[", "]", "e\\m", "\u00e9t\u00e9", "-", "--x",
]


def random_sheets(count, seed):
    """Sheets made of the pieces above in random order, with well-formed
    rules among them so that most runs keep some."""
    import random
    rnd = random.Random(seed)
    sheets = []
    for _ in range(count):
        parts = []
        for _ in range(rnd.randint(1, 40)):
            if rnd.random() < 0.3:
                parts.append("%s { %s: %s%s }" % (rnd.choice(PIECES[:8]), rnd.choice(PIECES[28:35]),
                                                 rnd.choice(PIECES[35:50]), rnd.choice(["", " !important"])))
            else:
                parts.append(rnd.choice(PIECES))
        sheets.append(" ".join(parts) if rnd.random() < 0.5 else "".join(parts))
    return sheets


def main():
    dump, corpus, table = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
    names = set()
    for line in open(table, encoding="utf-8"):
        f = line.rstrip("\n").split("\t")
        if len(f) == 4 and f[2] == "property":
            names.add(f[1])
    failed = 0
    sheets = sorted(corpus.glob("*.css"))
    for path in sheets:
        text = path.read_text(encoding="utf-8")
        want, got = expected(text, names), ours(dump, path)
        if want != got:
            failed += 1
            print("%s differs:\n  tinycss2: %s\n  engine:   %s" % (path.name, want, got))
    if not sheets:
        print("no sheets")
        return 1
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        for n, text in enumerate(random_sheets(400, 11)):
            path = Path(tmp) / ("random%03d.css" % n)
            path.write_text(text, encoding="utf-8")
            want, got = expected(text, names), ours(dump, path)
            if want != got:
                failed += 1
                print("random sheet %r differs:\n  tinycss2: %s\n  engine:   %s" % (text, want, got))
    print("%d corpus sheets and 400 random ones, %d differ" % (len(sheets), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
