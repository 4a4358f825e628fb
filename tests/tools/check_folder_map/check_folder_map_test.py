"""tools/check-folder-map: a built folder without a row in its deliverable's
folder map, a row that names a folder or a target that is not there, and a
tests folder its parent never adds each fail with the folder named; the
program's own tree passes."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..')
CHECK = os.path.join(ROOT, 'tools', 'check-folder-map')

HEADER = '# d\n\n| Layout path | Folder | Target | Subsystem |\n|---|---|---|---|\n'

# A tree that passes: a built folder with its row, a row with no target, a
# path without a folder; tests whose levels each add their sub-folders, one
# through a foreach list.
GOOD = {
    'handset_app/CMakeLists.txt': 'foreach(sub rtk PROT/spv/upv)\n  add_subdirectory(${sub})\nendforeach()\n',
    'handset_app/rtk/CMakeLists.txt': 'add_library(hs_rtk STATIC rtk.cpp)\n',
    'handset_app/PROT/spv/upv/CMakeLists.txt': '# add_library(hs_old STATIC x.cpp)\nadd_library(hs_upv STATIC upv.cpp)\n',
    'handset_app/README.md': HEADER + '| kernel layer | `rtk` | `hs_rtk` | 1 |\n'
                             '| PROT/spv/upv | `PROT/spv/upv` | `hs_upv` | 1 |\n'
                             '| MMI/sms | `MMI/sms` | none | 19 |\n'
                             '| BB/dsp | — | — | — |\n\nText after the table: `gone` | `hs_gone` |\n',
    'libtessan/CMakeLists.txt': 'add_library(tessan SHARED v.cpp)\n',
    'libtessan/README.md': HEADER + '| MMI/mms | `MMI/mms/srce` | none | 22 |\n',
    'tests/CMakeLists.txt': 'add_subdirectory(handset_app)\nadd_subdirectory(tools)\n',
    'tests/handset_app/CMakeLists.txt': 'foreach(sub rtk PROT)\n  add_subdirectory(${sub})\nendforeach()\n',
    'tests/handset_app/rtk/CMakeLists.txt': 'add_executable(test_rtk t.cpp)\n',
    'tests/handset_app/PROT/CMakeLists.txt': 'add_subdirectory(spv/upv)\n',
    'tests/handset_app/PROT/spv/upv/CMakeLists.txt': 'add_executable(test_upv t.cpp)\n',
    'tests/tools/CMakeLists.txt': 'add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/gen)\n',
    'tests/tools/gen/CMakeLists.txt': 'add_test(NAME gen COMMAND true)\n',
}


def replace(path, old, new):
    return {path: GOOD[path].replace(old, new)}


# Each fault: the files changed from GOOD (None removes one) and the line
# the check prints.
FAULTS = [
    ('missing row', {'handset_app/hw/CMakeLists.txt': 'add_library(hs_hw STATIC hw.cpp)\n',
                     **replace('handset_app/CMakeLists.txt', 'rtk ', 'rtk hw ')},
     'handset_app/hw: built folder (it holds a CMakeLists.txt) without a row in the folder map of '
     'handset_app/README.md'),
    ('stale row', {'handset_app/rtk/CMakeLists.txt': None,
                   **replace('handset_app/CMakeLists.txt', 'rtk ', '')},
     'handset_app/README.md:5: the row names built folder handset_app/rtk, which does not exist '
     '(no handset_app/rtk/CMakeLists.txt)'),
    ('row with no target for a built folder', {'libtessan/MMI/mms/srce/CMakeLists.txt': 'add_library(ts_mms STATIC m.cpp)\n',
                                              **replace('libtessan/CMakeLists.txt', '\n', '\nadd_subdirectory(MMI/mms/srce)\n')},
     'libtessan/README.md:5: libtessan/MMI/mms/srce is built (it holds a CMakeLists.txt) but its row says '
     '"none"'),
    ('target the folder does not define', replace('handset_app/README.md', '`hs_upv`', '`hs_upv`, `hs_old`'),
     'handset_app/README.md:6: the row of handset_app/PROT/spv/upv names target hs_old, which '
     'handset_app/PROT/spv/upv/CMakeLists.txt does not define'),
    ('second row for a folder', replace('handset_app/README.md', '| MMI/sms |', '| again | `rtk` | `hs_rtk` | 1 |\n| MMI/sms |'),
     'handset_app/README.md:7: handset_app/rtk has a second row (the first is line 5)'),
    ('no folder map', {'libtessan/README.md': '# libtessan\n'},
     'libtessan/README.md: no folder map (a table headed "| Layout path | Folder | Target |")'),
    ('tests folder its parent never adds', {'tests/handset_app/hw/CMakeLists.txt': 'add_executable(test_hw t.cpp)\n'},
     'tests/handset_app/hw: holds a CMakeLists.txt that tests/handset_app/CMakeLists.txt never adds'),
    ('tests folder added from above its parent', {**replace('tests/handset_app/PROT/CMakeLists.txt', 'spv/upv', 'spv'),
                                                  'tests/handset_app/PROT/spv/CMakeLists.txt': '# nothing\n'},
     'tests/handset_app/PROT/spv/upv: holds a CMakeLists.txt that tests/handset_app/PROT/spv/CMakeLists.txt '
     'never adds'),
    ('added folder without a CMakeLists.txt', {'tests/tools/gen/CMakeLists.txt': None},
     'tests/tools/CMakeLists.txt: adds tests/tools/gen, which holds no CMakeLists.txt'),
    ('program folder its parent never adds', replace('handset_app/CMakeLists.txt', 'rtk ', ''),
     'handset_app/rtk: holds a CMakeLists.txt that handset_app/CMakeLists.txt never adds'),
]


class CheckFolderMap(unittest.TestCase):
    def check(self, changes=None):
        files = dict(GOOD)
        files.update(changes or {})
        with tempfile.TemporaryDirectory() as d:
            for name, text in files.items():
                if text is None:
                    continue
                path = os.path.join(d, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(text)
            r = subprocess.run([sys.executable, CHECK, '--root', d], capture_output=True, text=True)
            return r.returncode, r.stderr.splitlines()

    def test_a_tree_whose_folders_have_their_rows_and_parents_passes(self):
        self.assertEqual(self.check(), (0, []))

    def test_each_fault_fails_naming_its_folder(self):
        for name, changes, line in FAULTS:
            with self.subTest(name):
                code, err = self.check(changes)
                self.assertEqual(code, 1)
                self.assertEqual(err, ['check-folder-map: ' + line])

    def test_the_programs_tree_passes(self):
        r = subprocess.run([sys.executable, CHECK, '--root', ROOT], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == '__main__':
    unittest.main()
