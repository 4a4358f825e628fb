#!/usr/bin/env python3
"""Writes C++ structs and aligned-PER type tables from ASN.1 modules.

  gen_asn1.py --prefix Em --pdu-prefix EM
      --module PATH[:TAG] ...          modules; the first one's names win clashes,
                                       the others' clashing names get their TAG
      --types-header OUT --types-include INC
      --source OUT
      --table NAME:HEADER_OUT:HEADER_INC:Module.Type,...   (one per control table;
                                       "*" names the first module)

The C forms are those of platform/asn1/per.h: SEQUENCE structs with a
presence mask, CHOICE structs with a 1-based number and a union, count and
pointer for SEQUENCE OF, and so on; the header says it at its top.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from asn1_parse import Asn1Error, parse_module  # noqa: E402

CPP_KEYWORDS = {
    'alignas', 'alignof', 'and', 'and_eq', 'asm', 'auto', 'bitand', 'bitor', 'bool', 'break',
    'case', 'catch', 'char', 'class', 'compl', 'concept', 'const', 'consteval', 'constexpr',
    'constinit', 'const_cast', 'continue', 'co_await', 'co_return', 'co_yield', 'decltype',
    'default', 'delete', 'do', 'double', 'dynamic_cast', 'else', 'enum', 'explicit', 'export',
    'extern', 'false', 'float', 'for', 'friend', 'goto', 'if', 'inline', 'int', 'long',
    'mutable', 'namespace', 'new', 'noexcept', 'not', 'not_eq', 'nullptr', 'operator', 'or',
    'or_eq', 'private', 'protected', 'public', 'register', 'reinterpret_cast', 'requires',
    'return', 'short', 'signed', 'sizeof', 'static', 'static_assert', 'static_cast', 'struct',
    'switch', 'template', 'this', 'thread_local', 'throw', 'true', 'try', 'typedef', 'typeid',
    'typename', 'union', 'unsigned', 'using', 'virtual', 'void', 'volatile', 'wchar_t', 'while',
    'xor', 'xor_eq', 'choice', 'u', 'bit_mask',
}

CHARSET = {'IA5String': 'IA5', 'NumericString': 'Numeric', 'PrintableString': 'Printable',
           'VisibleString': 'Visible', 'BMPString': 'BMP'}

PRIMITIVE_SEQOF_NAMES = {'OCTETS': 'OctetString', 'OID': 'ObjectID', 'BITS': 'BitString',
                         'BOOLEAN': 'Boolean', 'OPEN': 'OpenType'}


def mangle(name):
    return name.replace('-', '_')


def member_name(name):
    m = mangle(name)
    return m + '_' if m in CPP_KEYWORDS else m


class Field:
    def __init__(self, name, t, optional, addition):
        self.name, self.t, self.optional, self.addition = name, t, optional, addition
        self.indirect = False


class T:
    """A resolved type: one descriptor in the tables."""
    count = 0

    def __init__(self, kind, module):
        T.count += 1
        self.id = T.count
        self.kind = kind
        self.module = module
        self.asn1name = None     # assignment name (or instance name)
        self.parent = None       # anonymous: enclosing T and component name
        self.pfield = None
        self.value = None
        self.size = None
        self.alphabet = None
        self.charset = None
        self.fields = []
        self.extensible = False
        self.items = []
        self.element = None
        self.stem = None         # C name without the prefix
        self.line = 0

    def visible_key(self):
        return (self.value, self.size, tuple(self.alphabet) if self.alphabet else None)


class Generator:
    def __init__(self, prefix, modules, tags):
        self.prefix = prefix
        self.modules = {m.name: m for m in modules}
        self.priority = {m.name: i for i, m in enumerate(modules)}
        self.tags = tags
        self.memo = {}
        self.aliases = []        # (alias T-name stem info): (module, name, target T)
        self.instances = {}

    def fail(self, mod, line, why):
        raise Asn1Error(f'{mod.path}:{line}: {why}')

    def lookup(self, mod, name, line):
        if name in mod.assignments:
            return mod
        if name in mod.imports:
            src = self.modules.get(mod.imports[name])
            if not src:
                self.fail(mod, line, f'module {mod.imports[name]} is not given')
            return self.lookup(src, name, line)
        self.fail(mod, line, f'unknown type {name}')

    def named(self, mod, name, args, env, line):
        target = self.lookup(mod, name, line)
        params, body = target.assignments[name]
        if len(params) != len(args):
            self.fail(mod, line, f'{name} takes {len(params)} parameters')
        if params:
            arg_ts = [self.build(a, mod, None, None, env) for a in args]
            key = (target.name, name, tuple(a.id for a in arg_ts))
            if key in self.instances:
                return self.instances[key]
            inst_name = name + '_' + '_'.join(self.arg_name(a) for a in arg_ts)
            t = self.build(body, target, None, None, dict(zip(params, arg_ts)), inst_name)
            self.instances[key] = t
            return t
        key = (target.name, name)
        if key in self.memo:
            t = self.memo[key]
            if t is None:
                self.fail(mod, line, f'{name} refers to itself through aliases')
            return t
        if body.kind == 'REF' and not self.visible(body):
            self.memo[key] = None
            t = self.build(body, target, None, None, {})
            self.memo[key] = t
            self.aliases.append((target, name, t))
            return t
        t = T(self.kind_of(body), target)
        t.asn1name = name
        self.memo[key] = t
        self.fill(t, body, target, {})
        return t

    @staticmethod
    def arg_name(t):
        return t.asn1name or t.kind.lower()

    @staticmethod
    def visible(node):
        c = node.constraint
        return c.value is not None or c.size is not None or c.alphabet is not None

    @staticmethod
    def kind_of(node):
        return node.kind

    def build(self, node, mod, parent, pfield, env, inst_name=None):
        if node.kind == 'REF':
            if node.ref in env and not node.args:
                base = env[node.ref]
            else:
                base = self.named(mod, node.ref, node.args, env, node.line)
            if not self.visible(node):
                return base
            t = T(base.kind, base.module)
            for k in ('charset', 'fields', 'extensible', 'items', 'element', 'value', 'size',
                      'alphabet'):
                setattr(t, k, getattr(base, k))
            t.parent, t.pfield = parent, pfield
            self.constrain(t, node)
            return t
        t = T(node.kind, mod)
        if inst_name:
            t.asn1name = inst_name
        else:
            t.parent, t.pfield = parent, pfield
        self.fill(t, node, mod, env)
        return t

    def constrain(self, t, node):
        c = node.constraint
        if c.value is not None:
            t.value = c.value
        if c.size is not None:
            t.size = c.size
        if c.alphabet is not None:
            t.alphabet = c.alphabet

    def fill(self, t, node, mod, env):
        t.line = node.line
        t.kind = node.kind
        t.extensible = node.extensible
        if node.kind in ('SEQUENCE', 'CHOICE'):
            seen = set()
            for name, sub, optional, addition in node.components:
                if name in seen:
                    self.fail(mod, node.line, f'component {name} twice')
                seen.add(name)
                t.fields.append(Field(name, self.build(sub, mod, t, name, env), optional, addition))
        elif node.kind == 'SEQOF':
            t.element = self.build(node.element, mod, t, 'element', env)
        elif node.kind == 'ENUM':
            t.items = list(node.items)
        elif node.kind == 'STRING':
            t.charset = node.charset
        self.constrain(t, node)

    # ---- reachability and names ----
    def reach(self, roots):
        seen, order = set(), []

        def walk(t):
            if t.id in seen:
                return
            seen.add(t.id)
            order.append(t)
            for f in t.fields:
                walk(f.t)
            if t.element:
                walk(t.element)
        for r in roots:
            walk(r)
        return order

    def struct_kind(self, t):
        if t.kind in ('SEQUENCE', 'CHOICE', 'SEQOF'):
            return True
        # named variable-size values get a struct of their own
        return t.asn1name is not None and t.kind in ('OCTETS', 'BITS', 'OPEN') or \
            (t.asn1name is not None and t.kind == 'STRING' and t.charset in ('BMPString', 'GeneralString'))

    def assign_names(self, types):
        groups = {}
        for t in types:
            if t.asn1name:
                groups.setdefault(mangle(t.asn1name), []).append(t)
        for stem, ts in groups.items():
            mods = sorted({x.module.name for x in ts}, key=lambda m: self.priority[m])
            for x in ts:
                tag = '' if x.module.name == mods[0] else self.tags.get(x.module.name, '')
                x.stem = tag + stem
        # the same stem for two different types of one module cannot happen (one assignment each)

        def stem(t):
            if t.stem:
                return t.stem
            if t.kind == 'SEQOF':
                e = t.element
                if e.asn1name:
                    t.stem = 'SeqOf' + stem(e)
                    return t.stem
                if e.kind in PRIMITIVE_SEQOF_NAMES and not (e.size or e.value):
                    t.stem = 'SeqOf' + PRIMITIVE_SEQOF_NAMES[e.kind]
                    return t.stem
                if e.kind == 'STRING' and not (e.size or e.alphabet):
                    t.stem = 'SeqOf' + e.charset
                    return t.stem
            t.stem = stem(t.parent) + '_' + mangle(t.pfield)
            return t.stem
        for t in types:
            stem(t)

    # ---- C types ----
    def int_ctype(self, t):
        lb, ub = (t.value[0], t.value[1]) if t.value else (None, None)
        if t.value and t.value[2]:
            # an extension value may be any whole number the codec reads
            return 'int64_t'
        if lb is not None and lb >= 0:
            if ub is not None and ub <= 0xFF:
                return 'uint8_t'
            if ub is not None and ub <= 0xFFFF:
                return 'uint16_t'
            if ub is None or ub <= 0xFFFFFFFF:
                return 'uint32_t'
            return 'uint64_t'
        if lb is None or ub is None:
            return 'int32_t'
        if lb >= -(1 << 31) and ub < (1 << 31):
            return 'int32_t'
        return 'int64_t'

    def is_8bit_string(self, t):
        return t.kind == 'STRING' and t.charset not in ('BMPString', 'GeneralString')

    def inline_octets(self, t):
        return t.kind == 'OCTETS' and t.size and t.size[1] is not None and \
            t.size[0] == t.size[1] and not t.size[2]

    def base_ctype(self, t):
        """(type, array suffix) of a value of t without its own name."""
        k = t.kind
        if k == 'BOOLEAN':
            return 'bool', ''
        if k == 'INTEGER':
            return self.int_ctype(t), ''
        if k == 'ENUM':
            return 'uint32_t', ''
        if k == 'OID':
            return 'Em_ObjectID', ''
        if k == 'BITS':
            return 'plat::asn1::Bits', ''
        if k == 'OPEN':
            return 'plat::asn1::Octets', ''
        if k == 'OCTETS':
            if self.inline_octets(t):
                return f'plat::asn1::InlineOctets<{t.size[1]}>', ''
            return 'plat::asn1::Octets', ''
        if k == 'STRING':
            if t.charset == 'BMPString':
                return 'plat::asn1::BmpChars', ''
            if t.charset == 'GeneralString':
                return 'plat::asn1::Octets', ''
            if t.size and t.size[1] is not None and not t.size[2]:
                return 'char', f'[{t.size[1] + 1}]'
            return 'char*', ''
        raise Asn1Error(f'no C form for {k}')

    def cname(self, t):
        return self.prefix + t.stem

    def named_ctype(self, t):
        """The C type name used for a value of t in a member."""
        if self.struct_kind(t) or (t.asn1name and t.kind != 'NULL'):
            return self.cname(t), ''
        if t.kind == 'SEQOF':
            return self.cname(t), ''
        return self.base_ctype(t)

    def decl(self, t, name, indirect=False):
        ty, arr = self.named_ctype(t)
        if indirect:
            return f'{ty}* {name}'
        return f'{ty} {name}{arr}'

    # ---- layout order ----
    def order_structs(self, types):
        structs = [t for t in types if self.struct_kind(t)]
        by_stem = {}
        for t in structs:
            by_stem.setdefault(t.stem, []).append(t)
        state = {}
        out = []

        def deps(t):
            for f in t.fields:
                if f.t.kind == 'NULL':
                    continue
                if self.struct_kind(f.t):
                    yield f

        def visit(stem):
            state[stem] = 1
            for t in by_stem[stem]:
                for f in deps(t):
                    s = f.t.stem
                    if state.get(s) == 1:
                        f.indirect = True
                    elif s not in state:
                        visit(s)
            state[stem] = 2
            out.append(by_stem[stem][0])
        for t in structs:
            if t.stem not in state:
                visit(t.stem)
        return out

    # ---- constants ----
    def constants(self, types):
        """name -> (C type, value) with the clash rule: a bare name that two
        types would use is qualified by the type (or component) name."""
        cands = []   # (bare, qual, stem, ctype, value, t)
        for t in types:
            if t.kind == 'SEQUENCE':
                bits = self.mask_bits(t)
                if bits:
                    width = self.mask_width(bits)
                    n = 0
                    for f in t.fields:
                        if f.optional or f.addition:
                            v = 1 << (width - 1 - n)
                            n += 1
                            cands.append((f'{mangle(f.name)}_present', t, f'uint{width}_t', v))
            elif t.kind == 'CHOICE':
                for i, f in enumerate(t.fields):
                    cands.append((f'{mangle(f.name)}_chosen', t, 'uint16_t', i + 1))
            elif t.kind == 'ENUM':
                for i, (item, _) in enumerate(t.items):
                    cands.append((mangle(item), t, 'uint32_t', i))
        owners = {}
        for bare, t, _, _ in cands:
            owners.setdefault(bare, set()).add(t.stem)
        out = {}
        for bare, t, ctype, v in cands:
            if len(owners[bare]) == 1:
                name = self.prefix + bare
            else:
                qual = mangle(t.asn1name) if t.asn1name else mangle(t.pfield)
                name = f'{self.prefix}{qual}_{bare}'
            if name in out and out[name] != (ctype, v):
                name = f'{self.prefix}{t.stem}_{bare}'
            out[name] = (ctype, v)
        return out

    @staticmethod
    def mask_bits(t):
        return sum(1 for f in t.fields if f.optional or f.addition)

    @staticmethod
    def mask_width(bits):
        for w in (8, 16, 32, 64):
            if bits <= w:
                return w
        raise Asn1Error('more than 64 optional components')


def struct_body(g, t):
    lines = []
    c = g.cname(t)
    if t.kind == 'SEQUENCE':
        bits = g.mask_bits(t)
        lines.append(f'struct {c} {{')
        if bits:
            lines.append(f'  uint{g.mask_width(bits)}_t bit_mask;')
        for f in t.fields:
            if f.t.kind == 'NULL':
                continue
            lines.append(f'  {g.decl(f.t, member_name(f.name), f.indirect)};')
        lines.append('};')
    elif t.kind == 'CHOICE':
        lines.append(f'struct {c} {{')
        lines.append('  uint16_t choice;')
        members = [f for f in t.fields if f.t.kind != 'NULL']
        if members:
            lines.append('  union {')
            for f in members:
                lines.append(f'    {g.decl(f.t, member_name(f.name), f.indirect)};')
            lines.append('  } u;')
        lines.append('};')
    elif t.kind == 'SEQOF':
        e = t.element
        if g.struct_kind(e) or e.asn1name:
            ety = g.cname(e)
        else:
            ety, arr = g.base_ctype(e)
            if arr:
                ety = c + '_element'
        lines.append(f'struct {c} {{')
        lines.append('  uint32_t count;')
        lines.append(f'  {ety}* value;')
        lines.append('};')
    elif g.inline_octets(t):
        lines.append(f'struct {c} {{')
        lines.append('  uint16_t length;')
        lines.append(f'  uint8_t value[{t.size[1]}];')
        lines.append('};')
    else:
        vt = {'OCTETS': 'uint8_t', 'OPEN': 'uint8_t', 'BITS': 'uint8_t'}.get(t.kind)
        if t.kind == 'STRING':
            vt = 'char16_t' if t.charset == 'BMPString' else 'uint8_t'
        lines.append(f'struct {c} {{')
        lines.append('  uint32_t length;' + ('  // bits' if t.kind == 'BITS' else ''))
        lines.append(f'  {vt}* value;')
        lines.append('};')
    return lines


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def c_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def emit(g, tables, types_header, types_include, source, inputs, pdu_prefix):
    roots = [t for _, _, pdus in tables for _, t in pdus]
    types = g.reach(roots)
    g.assign_names(types)
    structs = g.order_structs(types)
    consts = g.constants(types)
    gen_note = '// Generated by tools/gen_asn1 from ' + ', '.join(os.path.basename(p) for p in inputs) + \
        '. Do not edit.'

    h = [gen_note, '//', '// C forms: SEQUENCE = struct with bit_mask (one bit per optional component',
         '// and per addition, from the most significant bit); CHOICE = 1-based choice',
         '// number and a union u; SEQUENCE OF = count and pointer; bounded 8-bit',
         '// strings = NUL-terminated arrays; NULL components have no member.',
         '#pragma once', '', '#include <cstdint>', '', '#include "platform/asn1/per.h"', '']
    struct_stems = []
    seen = set()
    for t in structs:
        if t.stem not in seen:
            seen.add(t.stem)
            struct_stems.append(t)
    for t in struct_stems:
        h.append(f'struct {g.cname(t)};')
    h.append('')
    # named scalar types and array element types
    done = set()
    for t in types:
        if t.asn1name and not g.struct_kind(t) and t.kind != 'NULL' and t.stem not in done:
            done.add(t.stem)
            ty, arr = g.base_ctype(t)
            h.append(f'typedef {ty} {g.cname(t)}{arr};')
        if t.kind == 'SEQOF' and not (g.struct_kind(t.element) or t.element.asn1name):
            ty, arr = g.base_ctype(t.element)
            if arr and t.stem + '_element' not in done:
                done.add(t.stem + '_element')
                h.append(f'typedef {ty} {g.cname(t)}_element{arr};')
    for mod, name, target in g.aliases:
        if target.kind == 'NULL':
            continue
        alias_stem = mangle(name)
        if alias_stem in {t.stem for t in types}:
            continue
        ty, arr = g.named_ctype(target)
        h.append(f'typedef {ty} {g.prefix}{alias_stem}{arr};')
    h.append('')
    for t in structs:
        h.extend(struct_body(g, t))
        h.append('')
    for name in sorted(consts):
        ctype, v = consts[name]
        text = f'{v}' if name.endswith('_chosen') or not name.endswith('_present') else f'{v:#x}'
        h.append(f'inline constexpr {ctype} {name} = {text};')
    h.append('')
    write_if_changed(types_header, '\n'.join(h))

    # descriptors
    s = [gen_note, f'#include "{types_include}"', '']
    for name, header, _ in tables:
        s.append(f'#include "{header[1]}"')
    s += ['', '#include <cstddef>', '', 'using plat::asn1::CharSet;', 'using plat::asn1::Field;',
          'using plat::asn1::Kind;', 'using plat::asn1::Store;', 'using plat::asn1::Type;', '',
          'namespace {', '']
    # forward declarations
    ptr_targets = {}
    for t in types:
        s.append(f'extern const Type t{t.id};')
    for t in types:
        for f in t.fields:
            if f.indirect and f.t.id not in ptr_targets:
                ptr_targets[f.t.id] = f.t
    for tid in ptr_targets:
        s.append(f'extern const Type p{tid};')
    s.append('')
    for t in types:
        s.extend(descriptor(g, t))
    for tid, t in ptr_targets.items():
        s.append(f'const Type p{tid}{{.name = {c_string(t.asn1name or t.stem)}, .kind = Kind::Pointer, '
                 f'.size = sizeof(void*), .element = &t{tid}}};')
    s.append('')
    s.append('}  // namespace')
    s.append('')
    for name, header, pdus in tables:
        s.append(f'static const Type* const {name}_pdus[] = {{')
        s.append('    nullptr,')
        for _, t in pdus:
            s.append(f'    &t{t.id},')
        s.append('};')
        s.append(f'const plat::asn1::ControlTable {name}{{{c_string(name)}, {name}_pdus, {len(pdus) + 1}}};')
        s.append('')
    write_if_changed(source, '\n'.join(s))

    for name, header, pdus in tables:
        th = [gen_note, '#pragma once', '', f'#include "{types_include}"', '',
              f'extern const plat::asn1::ControlTable {name};', '']
        for i, (tname, _) in enumerate(pdus, 1):
            th.append(f'inline constexpr int {pdu_prefix}_{mangle(tname)}_PDU = {i};')
        th.append('')
        write_if_changed(header[0], '\n'.join(th))


def descriptor(g, t):
    out = []
    name = c_string(t.asn1name or t.stem)
    parts = [f'.name = {name}']
    k = t.kind

    def ranges(r):
        lb, ub, ext = r
        p = []
        if ext:
            p.append('.extensible = true')
        if lb is not None:
            p.append('.hasLb = true')
        if ub is not None:
            p.append('.hasUb = true')
        if lb is not None:
            p.append(f'.lb = {lb}' if lb >= -(1 << 62) else f'.lb = {lb}LL')
        if ub is not None:
            p.append(f'.ub = {ub}')
        return p

    cty, arr = g.named_ctype(t) if k != 'NULL' else ('', '')
    size = f'sizeof({cty}{arr})' if k != 'NULL' else '0'
    if k == 'BOOLEAN':
        parts += ['.kind = Kind::Boolean', f'.size = {size}']
    elif k == 'NULL':
        parts += ['.kind = Kind::Null', '.size = 0']
    elif k == 'INTEGER':
        parts += ['.kind = Kind::Integer', f'.size = {size}']
        if t.value:
            lb, ub, ext = t.value
            if ub is not None and ub > 0x7FFFFFFFFFFFFFFF:
                raise Asn1Error(f'{t.stem}: range too wide')
            parts += ranges(t.value)
    elif k == 'ENUM':
        roots = sum(1 for _, a in t.items if not a)
        parts += ['.kind = Kind::Enumerated', f'.size = {size}']
        if t.extensible:
            parts.append('.extensible = true')
        parts += [f'.rootCount = {roots}', f'.itemCount = {len(t.items)}', f'.itemNames = n{t.id}']
        out.append(f'const char* const n{t.id}[] = {{' +
                   ', '.join(c_string(i) for i, _ in t.items) + '};')
    elif k in ('BITS', 'OCTETS', 'OPEN') or (k == 'STRING' and t.charset == 'GeneralString'):
        kind = {'BITS': 'BitString', 'OCTETS': 'OctetString', 'OPEN': 'OpenType'}.get(k, 'OctetString')
        parts += [f'.kind = Kind::{kind}', f'.size = {size}']
        if t.size and k != 'OPEN':
            parts += ranges(t.size)
        if g.inline_octets(t):
            parts.append('.store = Store::Inline')
    elif k == 'STRING':
        parts += ['.kind = Kind::CharString', f'.size = {size}']
        if t.size:
            parts += ranges(t.size)
        if arr:
            parts.append('.store = Store::Inline')
        parts.append(f'.charset = CharSet::{CHARSET[t.charset]}')
        if t.alphabet:
            # sorted and distinct, with their count: the codec takes them as they stand
            chars = sorted(set(t.alphabet))
            out.append(f'const char16_t a{t.id}[] = {{' + ', '.join(f'{c:#x}' for c in chars) + ', 0};')
            parts += [f'.alphabet = a{t.id}', f'.alphabetCount = {len(chars)}']
    elif k == 'OID':
        parts += ['.kind = Kind::ObjectId', f'.size = {size}']
    elif k == 'SEQOF':
        parts += ['.kind = Kind::SequenceOf', f'.size = {size}']
        if t.size:
            parts += ranges(t.size)
        parts.append(f'.element = &t{t.element.id}')
    elif k in ('SEQUENCE', 'CHOICE'):
        c = g.cname(t)
        rows = []
        for f in t.fields:
            ft = f'p{f.t.id}' if f.indirect else f't{f.t.id}'
            if f.t.kind == 'NULL':
                off = '0'
            elif k == 'CHOICE':
                off = f'offsetof({c}, u.{member_name(f.name)})'
            else:
                off = f'offsetof({c}, {member_name(f.name)})'
            flags = []
            if f.optional and not f.addition:
                flags.append('plat::asn1::kOptional')
            if f.addition:
                flags.append('plat::asn1::kAddition')
            rows.append(f'    {{{c_string(f.name)}, &{ft}, {off}, {"|".join(flags) or "0"}}},')
        out.append(f'const Field f{t.id}[] = {{')
        out.extend(rows)
        out.append('};')
        roots = sum(1 for f in t.fields if not f.addition)
        parts += [f'.kind = Kind::{"Sequence" if k == "SEQUENCE" else "Choice"}', f'.size = sizeof({c})']
        if t.extensible:
            parts.append('.extensible = true')
        parts += [f'.fields = f{t.id}', f'.fieldCount = {len(t.fields)}', f'.rootCount = {roots}']
        if k == 'SEQUENCE' and g.mask_bits(t):
            parts += [f'.maskOffset = offsetof({c}, bit_mask)', f'.maskSize = sizeof({c}::bit_mask)']
        if k == 'SEQUENCE':
            # the figure the codec would check on every visit: given when the
            # root fields come first and additions only in an extensible type
            adds = [f.addition for f in t.fields]
            if adds == sorted(adds) and (t.extensible or not any(adds)):
                optional = sum(1 for f in t.fields if f.optional and not f.addition)
                parts.append(f'.optionalFigure = {optional + 1}')
    else:
        raise Asn1Error(f'no descriptor for {k}')
    out.append(f'const Type t{t.id}{{' + ', '.join(parts) + '};')
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--prefix', required=True)
    ap.add_argument('--pdu-prefix', required=True)
    ap.add_argument('--module', action='append', required=True)
    ap.add_argument('--types-header', required=True)
    ap.add_argument('--types-include', required=True)
    ap.add_argument('--source', required=True)
    ap.add_argument('--table', action='append', required=True)
    a = ap.parse_args()
    try:
        mods, tags, paths = [], {}, []
        for spec in a.module:
            path, _, tag = spec.partition(':')
            m = parse_module(path)
            mods.append(m)
            paths.append(path)
            tags[m.name] = tag
        g = Generator(a.prefix, mods, tags)
        tables = []
        for spec in a.table:
            name, header_out, header_inc, pdus = spec.split(':')
            ts = []
            for p in pdus.split(','):
                mname, _, tname = p.partition('.')
                if mname == '*':
                    mname = mods[0].name
                if mname not in g.modules:
                    raise Asn1Error(f'table {name}: no module {mname}')
                ts.append((tname, g.named(g.modules[mname], tname, [], {}, 0)))
            tables.append((name, (header_out, header_inc), ts))
        emit(g, tables, a.types_header, a.types_include, a.source, paths, a.pdu_prefix)
    except Asn1Error as e:
        sys.stderr.write(f'gen_asn1: {e}\n')
        sys.exit(1)


if __name__ == '__main__':
    main()
