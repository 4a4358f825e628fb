"""Reads ASN.1 modules: the subset the H.323 family of modules uses.

Types: SEQUENCE, SET OF / SEQUENCE OF, CHOICE, ENUMERATED, INTEGER, BOOLEAN,
NULL, OBJECT IDENTIFIER, OCTET STRING, BIT STRING, the character string
types, TYPE-IDENTIFIER.&Type, references and parameterised references.
Constraints kept: value ranges, SIZE, FROM and their extension markers; the
others (WITH COMPONENTS, CONSTRAINED BY, type constraints) are read and
dropped, since PER does not see them.
"""
import re


class Asn1Error(Exception):
    pass


STRING_TYPES = {'IA5String', 'BMPString', 'NumericString', 'PrintableString',
                'VisibleString', 'GeneralString'}


def strip_comments(text):
    """Removes "--" comments (to the next "--" or the end of the line)."""
    out = []
    i, n = 0, len(text)
    in_string = False
    while i < n:
        c = text[i]
        if in_string:
            out.append(c)
            if c == '"':
                in_string = False
            i += 1
        elif c == '"':
            in_string = True
            out.append(c)
            i += 1
        elif text.startswith('--', i):
            j = i + 2
            while j < n and text[j] != '\n' and not text.startswith('--', j):
                j += 1
            i = j + 2 if text.startswith('--', j) else j
            out.append(' ')
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            if j < 0:
                raise Asn1Error('unterminated /* comment')
            i = j + 2
            out.append(' ')
        else:
            out.append(c)
            i += 1
    return ''.join(out)


TOKEN_RE = re.compile(r'''
    (?P<ws>\s+)
  | (?P<assign>::=)
  | (?P<ellipsis>\.\.\.)
  | (?P<range>\.\.)
  | (?P<dbl>\[\[|\]\])
  | (?P<string>"(?:[^"]|"")*")
  | (?P<number>\d+)
  | (?P<field>&[A-Za-z][A-Za-z0-9-]*)
  | (?P<ident>[A-Za-z](?:[A-Za-z0-9]|-(?=[A-Za-z0-9]))*)
  | (?P<sym>[{}()\[\],;|^.:@!<>-])
''', re.VERBOSE)


class Tok:
    __slots__ = ('kind', 'text', 'line')

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line

    def __repr__(self):
        return f'{self.text!r}@{self.line}'


def tokenize(text, path):
    toks = []
    pos, line = 0, 1
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            raise Asn1Error(f'{path}:{line}: cannot read {text[pos:pos + 20]!r}')
        kind = m.lastgroup
        s = m.group(kind)
        if kind != 'ws':
            toks.append(Tok(kind, s, line))
        line += s.count('\n')
        pos = m.end()
    toks.append(Tok('eof', '', line))
    return toks


class Constraint:
    """PER-visible parts of a constraint."""

    def __init__(self):
        self.value = None      # (lb or None, ub or None, extensible)
        self.size = None       # (lb, ub or None, extensible)
        self.alphabet = None   # sorted list of code points

    def merge(self, other):
        for k in ('value', 'size', 'alphabet'):
            if getattr(other, k) is not None:
                setattr(self, k, getattr(other, k))


class Node:
    """One type as written: kind plus what the kind needs."""

    def __init__(self, kind, **kw):
        self.kind = kind          # SEQUENCE CHOICE SEQOF ENUM INTEGER BOOLEAN NULL OID
                                  # OCTETS BITS STRING OPEN REF
        self.components = []      # (name, Node, optional, addition)
        self.extensible = False
        self.items = []           # ENUMERATED: (name, addition)
        self.element = None       # SEQOF
        self.charset = None       # STRING
        self.ref = None           # REF: name
        self.args = []            # REF: parameter arguments (Nodes)
        self.constraint = Constraint()
        self.line = 0
        for k, v in kw.items():
            setattr(self, k, v)


class Module:
    def __init__(self, name, path):
        self.name = name
        self.path = path
        self.assignments = {}   # name -> (params, Node)
        self.order = []
        self.imports = {}       # symbol -> module name


class Parser:
    def __init__(self, toks, path):
        self.toks, self.i, self.path = toks, 0, path

    # token helpers
    def peek(self, k=0):
        return self.toks[self.i + k]

    def next(self):
        t = self.toks[self.i]
        self.i += 1
        return t

    def at(self, text, k=0):
        return self.toks[self.i + k].text == text

    def accept(self, text):
        if self.at(text):
            self.i += 1
            return True
        return False

    def expect(self, text):
        t = self.next()
        if t.text != text:
            self.fail(t, f'expected {text!r}')
        return t

    def fail(self, t, why):
        raise Asn1Error(f'{self.path}:{t.line}: {why}, found {t.text!r}')

    def ident(self):
        t = self.next()
        if t.kind != 'ident':
            self.fail(t, 'expected a name')
        return t.text

    def skip_braces(self):
        self.expect('{')
        depth = 1
        while depth:
            t = self.next()
            if t.kind == 'eof':
                self.fail(t, 'unbalanced braces')
            if t.text == '{':
                depth += 1
            elif t.text == '}':
                depth -= 1

    def skip_parens(self):
        self.expect('(')
        depth = 1
        while depth:
            t = self.next()
            if t.kind == 'eof':
                self.fail(t, 'unbalanced parentheses')
            if t.text == '(':
                depth += 1
            elif t.text == ')':
                depth -= 1

    # module
    def module(self):
        m = Module(self.ident(), self.path)
        if self.at('{'):
            self.skip_braces()
        self.expect('DEFINITIONS')
        while not self.at('::='):
            self.next()
        self.expect('::=')
        self.expect('BEGIN')
        if self.accept('EXPORTS'):
            while not self.accept(';'):
                self.next()
        if self.accept('IMPORTS'):
            symbols = []
            while not self.accept(';'):
                if self.accept('FROM'):
                    src = self.ident()
                    if self.at('{'):
                        self.skip_braces()
                    for s in symbols:
                        m.imports[s] = src
                    symbols = []
                    continue
                if self.accept(','):
                    continue
                s = self.ident()
                if self.at('{'):
                    self.skip_braces()
                symbols.append(s)
        while not self.at('END'):
            self.assignment(m)
        return m

    def assignment(self, m):
        t = self.peek()
        name = self.ident()
        if not name[0].isupper():
            self.fail(t, 'value assignments are not supported')
        params = []
        if self.accept('{'):
            while not self.accept('}'):
                if not self.accept(','):
                    params.append(self.ident())
        self.expect('::=')
        node = self.type()
        if name in m.assignments:
            self.fail(t, f'{name} assigned twice')
        m.assignments[name] = (params, node)
        m.order.append(name)

    # types
    def type(self):
        t = self.peek()
        while self.at('['):          # tags: AUTOMATIC TAGS modules only
            while not self.accept(']'):
                self.next()
            self.accept('IMPLICIT') or self.accept('EXPLICIT')
        node = self.base_type()
        node.line = t.line
        while self.at('('):
            node.constraint.merge(self.constraint())
        return node

    def base_type(self):
        t = self.next()
        w = t.text
        if w in ('SEQUENCE', 'SET'):
            if self.at('{'):
                if w == 'SET':
                    self.fail(t, 'SET is not supported')
                node = Node('SEQUENCE')
                self.components(node, optional_allowed=True)
                return node
            size = None
            if self.at('SIZE'):
                size = self.constraint_body_until_of()
            elif self.at('('):
                size = self.constraint()
            self.expect('OF')
            if self.peek().kind == 'ident' and self.peek().text[0].islower() \
                    and self.peek(1).kind == 'ident':
                self.next()   # element name
            node = Node('SEQOF', element=self.type())
            if size:
                node.constraint.merge(size)
            return node
        if w == 'CHOICE':
            node = Node('CHOICE')
            self.components(node, optional_allowed=False)
            return node
        if w == 'ENUMERATED':
            node = Node('ENUM')
            self.expect('{')
            addition = False
            while not self.accept('}'):
                if self.accept(','):
                    continue
                if self.accept('...'):
                    if addition:
                        self.fail(self.peek(), 'second extension marker')
                    addition = True
                    node.extensible = True
                    continue
                item = self.ident()
                if self.at('('):
                    self.skip_parens()
                node.items.append((item, addition))
            return node
        if w == 'INTEGER':
            if self.at('{'):
                self.skip_braces()
            return Node('INTEGER')
        if w == 'BOOLEAN':
            return Node('BOOLEAN')
        if w == 'NULL':
            return Node('NULL')
        if w == 'OBJECT':
            self.expect('IDENTIFIER')
            return Node('OID')
        if w == 'OCTET':
            self.expect('STRING')
            return Node('OCTETS')
        if w == 'BIT':
            self.expect('STRING')
            if self.at('{'):
                self.skip_braces()
            return Node('BITS')
        if w in STRING_TYPES:
            return Node('STRING', charset=w)
        if w == 'TYPE-IDENTIFIER':
            self.expect('.')
            f = self.next()
            if f.text != '&Type':
                self.fail(f, 'expected &Type')
            return Node('OPEN')
        if t.kind == 'ident' and w[0].isupper():
            node = Node('REF', ref=w)
            if self.at('{'):
                self.next()
                while not self.accept('}'):
                    if self.accept(','):
                        continue
                    node.args.append(self.type())
            return node
        self.fail(t, 'expected a type')

    def constraint_body_until_of(self):
        # "SET SIZE (1..256) OF": a size constraint without its own parentheses
        c = Constraint()
        self.expect('SIZE')
        inner = self.constraint()
        c.size = inner.value
        return c

    def components(self, node, optional_allowed):
        self.expect('{')
        addition = False
        while not self.accept('}'):
            if self.accept(','):
                continue
            if self.at('[['):
                self.fail(self.peek(), 'extension groups are not supported')
            if self.accept('...'):
                if self.accept('!'):
                    self.next()
                if addition:
                    self.fail(self.peek(), 'root components after the additions are not supported')
                addition = True
                node.extensible = True
                continue
            name = self.ident()
            sub = self.type()
            optional = False
            if optional_allowed:
                if self.accept('OPTIONAL'):
                    optional = True
                elif self.accept('DEFAULT'):
                    optional = True
                    self.default_value()
            node.components.append((name, sub, optional, addition))

    def default_value(self):
        t = self.next()
        if t.text == '{':
            self.i -= 1
            self.skip_braces()

    # constraints
    def constraint(self):
        """"( ... )": returns the PER-visible parts."""
        self.expect('(')
        c = self.element_set()
        if self.accept(','):
            self.expect('...')
            if c.value:
                c.value = (c.value[0], c.value[1], True)
            if c.size:
                c.size = (c.size[0], c.size[1], True)
            while self.accept(','):
                self.element_set()
        self.expect(')')
        return c

    def element_set(self):
        c = Constraint()
        while True:
            c.merge(self.element())
            if self.accept('^'):
                continue
            if self.at('|'):
                self.fail(self.peek(), 'unions of constraints are not supported')
            return c

    def value(self):
        t = self.next()
        neg = False
        if t.text == '-':
            neg, t = True, self.next()
        if t.kind == 'number':
            return -int(t.text) if neg else int(t.text)
        if t.text in ('MIN', 'MAX'):
            return None
        self.fail(t, 'expected a number')

    def element(self):
        c = Constraint()
        t = self.peek()
        if t.text == 'SIZE':
            self.next()
            inner = self.constraint()
            c.size = inner.value
            return c
        if t.text == 'FROM':
            self.next()
            c.alphabet = self.alphabet()
            return c
        if t.text == 'WITH':
            self.next()
            self.next()   # COMPONENT(S)
            self.skip_braces()
            return c
        if t.text == 'CONSTRAINED':
            self.next()
            self.expect('BY')
            self.skip_braces()
            return c
        if t.text == '(':
            return self.constraint()
        if t.kind == 'ident' and t.text[0].isupper() and t.text not in ('MIN', 'MAX'):
            self.next()   # a type constraint on an open type
            if self.at('{'):
                self.skip_braces()
            return c
        lo = self.value()
        hi = lo
        if self.accept('..'):
            hi = self.value()
        c.value = (lo, hi, False)
        return c

    def alphabet(self):
        self.expect('(')
        chars = set()
        while not self.accept(')'):
            if self.accept('|'):
                continue
            t = self.next()
            if t.kind != 'string':
                self.fail(t, 'expected a character string')
            s = t.text[1:-1].replace('""', '"')
            if self.accept('..'):
                e = self.next()
                hi = e.text[1:-1]
                if len(s) != 1 or len(hi) != 1:
                    self.fail(e, 'a range needs single characters')
                chars.update(range(ord(s), ord(hi) + 1))
            else:
                chars.update(ord(ch) for ch in s)
        return sorted(chars)


def parse_module(path):
    with open(path, encoding='utf-8') as f:
        text = strip_comments(f.read())
    return Parser(tokenize(text, path), path).module()
