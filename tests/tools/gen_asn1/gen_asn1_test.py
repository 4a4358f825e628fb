"""The generator on small modules: C forms, names, recursion, parameterised
types and the errors it stops the build with."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

GEN = os.path.join(os.path.dirname(__file__), '..', '..', '..', 'tools', 'gen_asn1', 'gen_asn1.py')

MODULE = '''
T DEFINITIONS AUTOMATIC TAGS ::=
BEGIN
Top ::= SEQUENCE {
  a  CHOICE { x NULL, y INTEGER (0..7) } OPTIONAL,
  b  Other,
  c  SEQUENCE OF Top,
  d  Rec OPTIONAL,
  n  INTEGER (-5..5),
  o  OCTET STRING (SIZE (4)),
  s  SEQUENCE OF OCTET STRING,
  ...,
  e  BOOLEAN
}
Other ::= CHOICE { y BOOLEAN, z Alias, ... , late NULL }
Alias ::= Str
Str ::= IA5String (SIZE (1..8)) (FROM ("0123456789#*"))
Rec ::= CHOICE { leaf NULL, again Rec2 }
Rec2 ::= SEQUENCE { inner Rec }
W{X} ::= SEQUENCE { w X }
Inst ::= W{Str}
Colour ::= ENUMERATED { red, green, ..., blue }
END
'''


def generate(module_text, pdus):
    d = tempfile.mkdtemp()
    path = os.path.join(d, 'm.asn')
    with open(path, 'w') as f:
        f.write(textwrap.dedent(module_text))
    out = os.path.join(d, 'out')
    r = subprocess.run([sys.executable, GEN, '--prefix', 'Tq', '--pdu-prefix', 'TQ', '--module', path,
                        '--types-header', out + '/t.h', '--types-include', 'out/t.h',
                        '--source', out + '/t.cpp', '--table', f'tt:{out}/tt.h:out/tt.h:{pdus}'],
                       capture_output=True, text=True)
    files = {}
    if r.returncode == 0:
        for n in ('t.h', 't.cpp', 'tt.h'):
            with open(os.path.join(out, n)) as f:
                files[n] = f.read()
    return r, files


class Generated(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.r, cls.files = generate(MODULE, '*.Top,*.Inst,*.Colour')

    def test_it_succeeds(self):
        self.assertEqual(self.r.returncode, 0, self.r.stderr)

    def test_sequence_with_mask_and_members(self):
        h = self.files['t.h']
        self.assertIn('struct TqTop {\n  uint8_t bit_mask;\n  TqTop_a a;\n  TqOther b;\n', h)
        self.assertIn('  int32_t n;\n  plat::asn1::InlineOctets<4> o;\n  TqSeqOfOctetString s;\n  bool e;\n', h)
        # optional components and additions share the mask, from the top bit
        for line in ('Tqa_present = 0x80;', 'Tqd_present = 0x40;', 'Tqe_present = 0x20;'):
            self.assertIn(line, h)

    def test_names_that_would_mean_two_things_are_qualified(self):
        h = self.files['t.h']
        self.assertIn('TqOther_y_chosen = 1;', h)   # named type
        self.assertIn('Tqa_y_chosen = 2;', h)       # anonymous: the component's name
        self.assertIn('Tqlate_chosen = 3;', h)      # an addition continues the numbering
        self.assertIn('Tqblue = 2;', h)

    def test_self_containment_goes_through_a_pointer(self):
        h = self.files['t.h']
        self.assertIn('struct TqRec2 {\n  TqRec* inner;\n};', h)
        self.assertIn('Kind::Pointer', self.files['t.cpp'])
        # a SEQUENCE OF of itself needs no pointer of its own
        self.assertIn('struct TqSeqOfTop {\n  uint32_t count;\n  TqTop* value;\n};', h)

    def test_aliases_strings_and_instances(self):
        h = self.files['t.h']
        self.assertIn('typedef char TqStr[9];', h)
        self.assertIn('typedef TqStr TqAlias;', h)
        self.assertIn('struct TqW_Str {\n  TqStr w;\n};', h)
        self.assertIn('{0x23, 0x2a, 0x30,', self.files['t.cpp'])  # the alphabet, sorted

    def test_figures_the_codec_would_work_out(self):
        cpp = self.files['t.cpp']
        # Top: two optional root components (a, d); the alphabet's 12 characters
        self.assertRegex(cpp, r'const Type t\d+\{\.name = "Top",.*\.optionalFigure = 3\}')
        self.assertRegex(cpp, r'const Type t\d+\{\.name = "Str",.*\.alphabetCount = 12\}')

    def test_pdu_numbers_start_at_one(self):
        tt = self.files['tt.h']
        self.assertIn('TQ_Top_PDU = 1;', tt)
        self.assertIn('TQ_Colour_PDU = 3;', tt)
        self.assertIn('extern const plat::asn1::ControlTable tt;', tt)


class IntegerFields(unittest.TestCase):
    def test_an_extensible_integer_holds_any_64_bit_value(self):
        r, files = generate('''
            T DEFINITIONS AUTOMATIC TAGS ::=
            BEGIN
            I ::= SEQUENCE {
              root  INTEGER (0..16383),
              ext   INTEGER (0..16383, ...),
              neg   INTEGER (-5..5, ...),
              named Small
            }
            Small ::= INTEGER (1..32768, ...)
            END
            ''', '*.I')
        self.assertEqual(r.returncode, 0, r.stderr)
        h = files['t.h']
        self.assertIn('typedef int64_t TqSmall;', h)
        self.assertIn('  uint16_t root;\n  int64_t ext;\n  int64_t neg;\n  TqSmall named;\n', h)
        self.assertRegex(files['t.cpp'],
                         r'"I_ext", \.kind = Kind::Integer, \.size = sizeof\(int64_t\), \.extensible = true')


class Refused(unittest.TestCase):
    CASES = [
        ('unknown type', 'A ::= SEQUENCE { x Missing }', ':3: unknown type Missing'),
        ('value assignment', 'a INTEGER ::= 5', 'value assignments are not supported'),
        ('extension group', 'A ::= SEQUENCE { x BOOLEAN, ..., [[ y BOOLEAN ]] }',
         'extension groups are not supported'),
        ('twice', 'A ::= BOOLEAN\nA ::= NULL', 'A assigned twice'),
        ('bad token', 'A ::= SEQUENCE { x BOOLEAN } $', 'cannot read'),
    ]

    def test_each_is_a_clear_error(self):
        for what, body, message in self.CASES:
            with self.subTest(what):
                r, _ = generate('T DEFINITIONS AUTOMATIC TAGS ::=\nBEGIN\n' + body + '\nEND\n', '*.A')
                self.assertEqual(r.returncode, 1)
                self.assertIn(message, r.stderr)
                self.assertTrue(r.stderr.startswith('gen_asn1: '), r.stderr)


if __name__ == '__main__':
    unittest.main()
