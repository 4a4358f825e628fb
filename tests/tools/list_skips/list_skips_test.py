"""tools/list-skips: each skipped test listed with its reason, and a
failure where a test skipped for want of a capability the machine has."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import junit_file  # noqa: E402

TOOL = os.path.join(junit_file.ROOT, 'tools', 'list-skips')


def gtest_skip(name, reason):
    return ('Note: Google Test filter = %s\n[ RUN      ] %s\n/src/x_test.cpp:12: Skipped\n%s\n\n'
            '[  SKIPPED ] %s (0 ms)\n' % (name, name, reason, name))


def case(name, out, skipped=None):
    mark = '<skipped message="%s"/>' % skipped if skipped else ''
    return junit_file.case(name, out, 'notrun' if skipped else 'run', mark)


class ListSkips(unittest.TestCase):
    def run_tool(self, cases):
        return junit_file.run_tool('list-skips', cases, 'ctest ASan')

    def test_lists_each_skip_with_its_reason(self):
        r = self.run_tool([
            case('A.Ran', '[       OK ] A.Ran\n'),
            case('B.Sanitizer', gtest_skip('B.Sanitizer', 'sanitizer allocator'), 'SKIP_REGULAR_EXPRESSION_MATCHED'),
            case('e2e_run_call_zrc_g726_32', 'run-call: 0 failed\nSKIP: no offered channels\n',
                 'SKIP_RETURN_CODE=77'),
            case('C.Silent', 'nothing\n', 'SKIP_REGULAR_EXPRESSION_MATCHED'),
            case('D.NoSuchProgram', gtest_skip('D.NoSuchProgram',
                                               'missing capability: command no-such-program-h8 (for the peer)'),
                 'SKIP_REGULAR_EXPRESSION_MATCHED'),
        ])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            'ctest ASan: 4 of 5 tests skipped:',
            '  B.Sanitizer: sanitizer allocator',
            '  C.Silent: no reason printed (SKIP_REGULAR_EXPRESSION_MATCHED)',
            '  D.NoSuchProgram: missing capability: command no-such-program-h8 (for the peer)',
            '  e2e_run_call_zrc_g726_32: no offered channels',
        ])

    def test_fails_where_the_machine_has_the_missing_capability(self):
        here = os.path.basename(sys.executable)
        r = self.run_tool([
            case('E.HasIt', gtest_skip('E.HasIt', 'missing capability: command %s' % here),
                 'SKIP_REGULAR_EXPRESSION_MATCHED'),
            case('F.Unknown', gtest_skip('F.Unknown', 'missing capability: a unicorn'),
                 'SKIP_REGULAR_EXPRESSION_MATCHED'),
        ])
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn('  FAIL E.HasIt: skipped for want of command %s, which this machine has' % here, r.stdout)
        self.assertIn('  FAIL F.Unknown: its capability "a unicorn" is none that list-skips knows', r.stdout)

    def test_root_is_probed(self):
        r = self.run_tool([case('G.Root', gtest_skip('G.Root', 'missing capability: root (namespaces)'),
                                'SKIP_REGULAR_EXPRESSION_MATCHED')])
        self.assertEqual(r.returncode, 1 if os.geteuid() == 0 else 0, r.stdout)

    def test_an_unreadable_file_is_an_error(self):
        r = subprocess.run([sys.executable, TOOL, '/nonexistent/junit.xml'], capture_output=True, text=True)
        self.assertEqual(r.returncode, 2)
        self.assertIn('cannot read', r.stderr)


if __name__ == '__main__':
    unittest.main()
