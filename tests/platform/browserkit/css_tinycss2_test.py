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
    return " ".join(text.split())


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
                # A declaration with an unclosed string or a bad url() is dropped.
                if v and not any(t.type == "error" for t in d.value):
                    decls.append("DECL\t%s\t%s\t%d" % (d.lower_name, v, 1 if d.important else 0))
            if decls:
                out.append("RULE\t" + sel)
                out.extend(decls)

    rule_list(rules, False)
    return lines + out


def ours(dump, path):
    text = subprocess.run([dump, str(path)], check=True, capture_output=True, text=True).stdout
    lines = []
    for line in text.splitlines():
        if line.startswith("DECL\t"):
            _, name, value, imp = line.split("\t")
            # Both sides' values in tinycss2's serialisation.
            value = value_text(tinycss2.parse_component_value_list(value))
            line = "DECL\t%s\t%s\t%s" % (name, value, imp)
        lines.append(line)
    return lines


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
    print("%d sheets, %d differ" % (len(sheets), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
