"""The script-name check: a name the code starts that no script holds
stops the build with the name and the file; the program's own sources and
data/scripts pass."""
import glob
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..')
CHECK = os.path.join(ROOT, 'tools', 'check_script_names', 'check_script_names.py')


class CheckScriptNames(unittest.TestCase):
    def check(self, sources, scripts):
        with tempfile.TemporaryDirectory() as d:
            os.makedirs(os.path.join(d, 'src', 'sub'))
            for name, text in sources.items():
                with open(os.path.join(d, 'src', name), 'w') as f:
                    f.write(text)
            mcc = os.path.join(d, 'a.mcc')
            with open(mcc, 'w') as f:
                f.write(scripts)
            stamp = os.path.join(d, 'stamp')
            r = subprocess.run([sys.executable, CHECK, '--sources', os.path.join(d, 'src'), '--scripts', mcc,
                                '--stamp', stamp], capture_output=True, text=True)
            return r.returncode, r.stderr, os.path.exists(stamp)

    def test_a_missing_script_is_named_with_its_starter(self):
        code, err, stamped = self.check(
            {'a.cpp': 'void f() { Start("mcc_one"); Start("mcc_two"); }\n',
             'sub/b.h': 'constexpr const char* k = "mcc_three";\n'},
            'script mcc_one\n  MCC_EXIT\n; script mcc_two\nscript mcc_three notrack\n  MCC_EXIT\n')
        self.assertEqual(code, 1)
        self.assertIn('a.cpp: starts script mcc_two', err)
        self.assertNotIn('mcc_one', err)
        self.assertNotIn('mcc_three', err)
        self.assertFalse(stamped)

    def test_every_name_present_passes(self):
        code, err, stamped = self.check({'a.cpp': 'Start("mcc_one"); Trace("mcc-not-a-name");\n'},
                                        'script mcc_one\n  MCC_EXIT\n')
        self.assertEqual((code, err, stamped), (0, '', True))

    def test_the_programs_scripts_hold_every_name_it_starts(self):
        scripts = sorted(glob.glob(os.path.join(ROOT, 'data', 'scripts', '*.mcc')))
        r = subprocess.run([sys.executable, CHECK, '--sources', os.path.join(ROOT, 'handset_app'), '--scripts'] +
                           scripts, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == '__main__':
    unittest.main()
