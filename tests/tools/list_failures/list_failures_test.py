"""tools/list-failures: each failed test named with the lines that say why,
Google Test's failures first, else the end of its output; nothing for a
run without failures."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import junit_file  # noqa: E402


def case(name, out, failed):
    return junit_file.case(name, out, 'fail' if failed else 'run', '<failure message="Failed"/>' if failed else '')


class ListFailures(unittest.TestCase):
    def run_tool(self, cases):
        r = junit_file.run_tool('list-failures', cases, 'ctest TSan')
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.splitlines()

    def test_names_each_failure_with_its_reasons(self):
        gtest = ('[ RUN      ] A.Bad\nsome log\n/src/a_test.cpp:194: Failure\nValue of: CountIsPositive(&sem)\n'
                 '  Actual: false\nExpected: true\n' + 'x' * 300 + '\nnot shown\n[  FAILED  ] A.Bad (29 ms)\n')
        script = ''.join('line %d\n' % i for i in range(20))
        lines = self.run_tool([case('A.Bad', gtest, True), case('B.Good', 'fine\n', False),
                               case('e2e_script', script, True)])
        self.assertEqual(lines, [
            'ctest TSan: 2 failed, why:',
            '  A.Bad',
            '    | /src/a_test.cpp:194: Failure',
            '    | Value of: CountIsPositive(&sem)',
            '    |   Actual: false',
            '    | Expected: true',
            '    | ' + 'x' * 240 + ' [...]',
            '  e2e_script',
        ] + ['    | line %d' % i for i in range(12, 20)])

    def test_many_failures_of_one_test_are_cut_short(self):
        out = ''.join('/src/b_test.cpp:%d: Failure\nExpected: true\n' % n for n in range(10))
        lines = self.run_tool([case('B.Many', out, True)])
        self.assertEqual(sum(1 for l in lines if l.endswith(': Failure')), 4)
        self.assertEqual(lines[-1], '    | (and more failures)')

    def test_a_run_without_failures_prints_nothing(self):
        self.assertEqual(self.run_tool([case('A.Good', 'fine\n', False)]), [])


if __name__ == '__main__':
    unittest.main()
