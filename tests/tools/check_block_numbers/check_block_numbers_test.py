"""tools/check-block-numbers: a catalogue block written as a number in a
block constant or table fails, naming the line; block names, section
numbers, defence codes, comparisons, comments and strings pass; the
program's own tree passes."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..')
CHECK = os.path.join(ROOT, 'tools', 'check-block-numbers')

CATALOGUE = 'B\t0x0F2A\tHEE_SETTINGS_CFU\t768\t2\nB\t0x1F01\tHEE_MCL_ID_1\t8\t52\n'

CLEAN = '''\
#include "handset_app/eep/image/catalogue_blocks.h"
constexpr uint16_t kCfuBlock = eep::block::HEE_SETTINGS_CFU;
constexpr uint16_t kSetupBlock = 0x0F00;
constexpr uint32_t kFmmDefReadBlock = 0x0F2A;
constexpr size_t kCfuBlockBytes = 2;
static_assert(kCfuBlock == 0x0F2A);
// Block 0x0F2A holds the flag.
const char* kText = "kBlock = 0x0F2A";
'''

# Each case: the source, and the line the check names.
FAULTS = [
    ('constexpr uint16_t kCfuBlock = 0x0F2A;\n', 1),
    ('\nconstexpr uint16_t kLists[] = {1};\nconstexpr uint16_t kListBlocks[] = {0x1F01};\n', 3),
    ('constexpr uint16_t kA = 1,\n    kCfuBlock = 0x0f2a;\n', 2),
    ('\ninline constexpr BlockName kBlockCfu{0x0F2A};\n', 2),
    ('constexpr uint16_t kLists = 1;\nconstexpr uint16_t kBlockList = 0x1F01u;\n', 2),
]


class CheckBlockNumbers(unittest.TestCase):

    def run_on(self, source):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, 'data', 'eep'))
            with open(os.path.join(root, 'data', 'eep', 'catalogue.tsv'), 'w') as f:
                f.write(CATALOGUE)
            os.makedirs(os.path.join(root, 'handset_app', 'mod'))
            with open(os.path.join(root, 'handset_app', 'mod', 'mod.h'), 'w') as f:
                f.write(source)
            return subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True, text=True)

    def test_names_and_other_numbers_pass(self):
        r = self.run_on(CLEAN)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_a_block_written_as_a_number_fails_at_its_line(self):
        for source, line in FAULTS:
            with self.subTest(source=source):
                r = self.run_on(source)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn(f'handset_app/mod/mod.h:{line}:', r.stdout)

    def test_the_tree_passes(self):
        r = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


if __name__ == '__main__':
    unittest.main()
