"""The UI text generator: the tables it writes and the data faults it stops
the build with."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..')
GEN = os.path.join(ROOT, 'tools', 'gen_texts', 'gen_texts.py')
HEADER = os.path.join(ROOT, 'handset_app', 'uitexts', 'lk_texts.h')
LANGS = ['en', 'it', 'fr', 'de', 'es']
with open(HEADER, encoding='utf-8') as _h:
    TEXT_COUNT = int(re.search(r'kLkTextCount = (\d+);', _h.read()).group(1))


class GenTexts(unittest.TestCase):
    def run_gen(self, files):
        with tempfile.TemporaryDirectory() as d:
            paths = []
            for lang in LANGS:
                p = os.path.join(d, lang + '.tsv')
                with open(p, 'w', encoding='utf-8') as f:
                    f.write(files.get(lang, files.get('*', '')))
                paths.append(p)
            out = os.path.join(d, 'out.cpp')
            r = subprocess.run([sys.executable, GEN, '--header', HEADER, '--output', out] + paths,
                               capture_output=True, text=True)
            code = ''
            if r.returncode == 0:
                with open(out, encoding='utf-8') as f:
                    code = f.read()
            return r, code

    def test_tables_and_report(self):
        r, code = self.run_gen({'*': '# comment\ntext\t1\tOne\\ntwo\nsoftkey\t3\t\\x20\n',
                                'de': 'text\t1\tFehlerstatus\nsoftkey\t3\t\\x20\n'})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('"One\\x0Atwo",', code)
        self.assertIn('"Fehlerstatus",', code)
        self.assertIn('" ",', code)
        self.assertIn('%d of %d UI texts empty in every language: only the texts the handset\'s screens use are '
                      'filled' % (TEXT_COUNT - 1, TEXT_COUNT), r.stdout)
        self.assertIn('1 English texts hold a line break', r.stdout)
        self.assertEqual(code.count('constexpr const char* kTexts'), 5)
        self.assertEqual(code.count('constexpr const char* kSoftkeys'), 5)

    def test_escapes_written_as_c(self):
        r, code = self.run_gen({'*': 'text\t5\tq"\\\\\\n\\xC3\\xA9e\n'})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('"q\\"\\\\\\x0A\\xC3\\xA9\\x65",', code)

    def test_faults(self):
        cases = [
            ('text\t%d\tx\n' % TEXT_COUNT, 'out of range'),
            ('softkey\t195\tx\n', 'out of range'),
            ('text\t0\tx\n', 'id 0'),
            ('text\t5\ta\ntext\t5\tb\n', 'given twice'),
            ('text\t5\t%d calls\n', 'printf'),
            ('text\t5\t\\xF0\\x9F\\x98\\x80\n', 'three UTF-8 bytes'),
            ('text\t5\t\\xFF\n', 'not UTF-8'),
            ('text\t5\t\\q\n', 'bad escape'),
            ('text\t5\n', 'expected kind'),
            ('text\t%s\t%s\n' % (5, 'x' * 76), 'at most 75'),
            ('softkey\t5\tOptions...\n' + 'softkey\t6\tabcdefghijk\n', 'at most 10'),
        ]
        for data, message in cases:
            r, _ = self.run_gen({'*': data})
            self.assertNotEqual(r.returncode, 0, data)
            self.assertIn(message, r.stderr, data)

    def test_other_languages_have_their_own_limits_and_the_same_ids(self):
        r, _ = self.run_gen({'*': 'text\t5\tx\n', 'fr': 'text\t5\t%s\n' % ('y' * 96)})
        self.assertEqual(r.returncode, 0, r.stderr)
        r, _ = self.run_gen({'*': 'text\t5\tx\n', 'fr': 'text\t5\t%s\n' % ('y' * 97)})
        self.assertIn('at most 96', r.stderr)
        r, _ = self.run_gen({'*': 'softkey\t5\tx\n', 'de': 'softkey\t5\t%s\n' % ('z' * 17)})
        self.assertIn('at most 16', r.stderr)
        r, _ = self.run_gen({'*': 'text\t5\tx\n', 'es': 'text\t6\tx\n'})
        self.assertIn('ids differ from English', r.stderr)


if __name__ == '__main__':
    unittest.main()
