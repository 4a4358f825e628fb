"""The message-id generator: the ids the name table does not name join the
header of message ids, and the faults of their file stop the build."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..')
GEN = os.path.join(ROOT, 'tools', 'gen_name_table', 'gen_name_table.py')
TABLE = os.path.join(ROOT, 'data', 'names', 'message_names.tsv')
UNNAMED = os.path.join(ROOT, 'data', 'names', 'unnamed_ids.tsv')


class GenNameTable(unittest.TestCase):
    def run_gen(self, unnamed_text=None):
        with tempfile.TemporaryDirectory() as d:
            unnamed = UNNAMED
            if unnamed_text is not None:
                unnamed = os.path.join(d, 'unnamed.tsv')
                with open(unnamed, 'w', encoding='ascii') as f:
                    f.write(unnamed_text)
            src, ids = os.path.join(d, 'table.cpp'), os.path.join(d, 'ids.h')
            r = subprocess.run([sys.executable, GEN, TABLE, src, '--ids', ids, '--unnamed', unnamed],
                               capture_output=True, text=True)
            header = table = ''
            if r.returncode == 0:
                with open(ids, encoding='ascii') as f:
                    header = f.read()
                with open(src, encoding='ascii') as f:
                    table = f.read()
            return r, header, table

    def test_unnamed_ids_in_the_header_only(self):
        r, header, table = self.run_gen('# comment\nENV_LINE_TEST_START_IND\t0x629\n'
                                        'ENV_POWER_LOSS_TIMER\t0x30627\n')
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('inline constexpr uint16_t ENV_LINE_TEST_START_IND = 0x629;', header)
        self.assertIn('inline constexpr uint32_t ENV_POWER_LOSS_TIMER = 0x30627;', header)
        self.assertNotIn('ENV_LINE_TEST_START_IND', table)
        self.assertIn('kRtkMessageNameCount = 1796;', table)

    def test_project_file_passes(self):
        r, header, table = self.run_gen()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('DKBD_LINE_TEST_KEY_IND = 0x1223;', header)
        self.assertNotIn('DKBD_LINE_TEST_KEY_IND', table)

    def test_faults(self):
        cases = [
            ('MOBI_HAU_OPEN_IND\t0x7777\n', 'name MOBI_HAU_OPEN_IND is given already'),
            ('NEW_IND\t0x1\nNEW_IND\t0x2\n', 'name NEW_IND is given already'),
            ('NEW_IND\t0x3\n', 'id 0x3 has a name in the name table'),
            ('A_IND\t0x629\nB_IND\t0x411\n', 'below the id of the row before'),
            ('A_IND 0x629\n', 'expected "NAME<TAB>0xID"'),
        ]
        for text, why in cases:
            with self.subTest(text=text):
                r, _, _ = self.run_gen(text)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(why, r.stderr)


if __name__ == '__main__':
    unittest.main()
