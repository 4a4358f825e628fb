"""tools/check-message-ids: an id written as a number in each place where the
code says a value is a message or timer id fails, naming the line; numbers
that are lengths, ticks, masks, blocks or codes, ids in comments and strings,
and the kernel's own folder pass; the program's own tree passes."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..')
CHECK = os.path.join(ROOT, 'tools', 'check-message-ids')

# Sources that hold ids only by name, or numbers that are not ids.
CLEAN = '''\
#include "handset_app/ids/message_ids.h"
struct Row {
  RtkMessageId id;
  uint16_t bytes;
};
struct Other {
  uint8_t selector;
  uint32_t ticks;
};
constexpr Row kRows[] = {{APPI_CALL_ANSWER_CNF, 20}, {0, 0}};
constexpr Other kOthers[] = {{2, 0x1B360B}};
constexpr RtkMessageId kEnd = kRtkIdDefault;
constexpr uint32_t kHintTimerTicks = 0x280;
constexpr uint32_t kCycDefUnexpectedTimer = 0x3C6F0000;
constexpr uint8_t kTypeMessage = 56;
constexpr uint16_t kProfileBlock = 0x2402;
constexpr uint16_t kTicker = 0x200;
// Message 0x3623 to the MMI itself.
const char* kText = "case 0x38CB:";
bool Tone(uint8_t id) { return id == 75; }
bool Exit(uint16_t id) { return id == 46; }
void Go(RtkMessageId id, const RtkMessage* m, uint16_t mask) {
  if (id == 0 || m->length > 12 || mask == 0x4000) return;
  switch (mask) {
    case 0x4000: break;
  }
  switch (id) {
    case MMI_DISP_TIMER_IND: break;
  }
  lk_StartMmiTimer(MMI_DISP_TIMER, 2000);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_CYC), CYC_SERVICE_LED_REQ, nullptr);
  lk_StopMmiTimer(RtkMakeTimerId(0, PID_MMI, MMI_DISP_TIMER_IND));
}
'''

# Each finding: the source (put in handset_app/x/x.cpp) and the line the
# check prints for it.
FINDINGS = [
    ('constant of an id type', 'constexpr RtkMessageId kFacilityCnf = 0xA601;\n',
     'handset_app/x/x.cpp:1: id 0xA601 written as a number: constexpr RtkMessageId kFacilityCnf = 0xA601;'),
    ('table of an id type', 'static constexpr RtkTimerId kTimers[] = {MMI_DISP_TIMER, 0x1B3645};\n',
     'handset_app/x/x.cpp:1: id 0x1B3645 written as a number: '
     'static constexpr RtkTimerId kTimers[] = {MMI_DISP_TIMER, 0x1B3645};'),
    ('constant named for a message', 'constexpr uint16_t kCountdownEndMessage = 0x360B;\n',
     'handset_app/x/x.cpp:1: id 0x360B written as a number: constexpr uint16_t kCountdownEndMessage = 0x360B;'),
    ('constant named for a timer', 'constexpr uint32_t kUnlockHintTimer = 0x1B3643;\n',
     'handset_app/x/x.cpp:1: id 0x1B3643 written as a number: constexpr uint32_t kUnlockHintTimer = 0x1B3643;'),
    ('message part of a timer', 'constexpr RtkTimerId kTick = RtkMakeTimerId(0, PID_CLK, 0x185B);\n',
     'handset_app/x/x.cpp:1: id 0x185B written as a number: '
     'constexpr RtkTimerId kTick = RtkMakeTimerId(0, PID_CLK, 0x185B);'),
    ('id of a send', 'void F(RtkMessage* m) {\n  RtkSendMsgToProcessExt(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MMI), 0x3623, m);\n}\n',
     'handset_app/x/x.cpp:2: id 0x3623 written as a number: '
     'RtkSendMsgToProcessExt(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MMI), 0x3623, m);'),
    ('id of a message test', 'bool F() { return IsMessage(0x38D1); }\n',
     'handset_app/x/x.cpp:1: id 0x38D1 written as a number: bool F() { return IsMessage(0x38D1); }'),
    ('case of a switch on an id', 'int F(RtkMessageId id) {\n  switch (id) {\n    case 0x241B:\n      return 1;\n  }\n  return 0;\n}\n',
     'handset_app/x/x.cpp:3: id 0x241B written as a number: case 0x241B:'),
    ('case of a switch on a message header', 'int F(const RtkMessage* m) {\n  switch (m->op) {\n    case 0x2AAB: return 1;\n  }\n  return 0;\n}\n',
     'handset_app/x/x.cpp:3: id 0x2AAB written as a number: case 0x2AAB: return 1;'),
    ('comparison with a timer id', 'bool F() { return p_mes.timer_id != 0x1B3645; }\n',
     'handset_app/x/x.cpp:1: id 0x1B3645 written as a number: bool F() { return p_mes.timer_id != 0x1B3645; }'),
    ('constant compared with an id', 'constexpr uint16_t kPushAlert = 0x5F0B;\nbool F(RtkMessageId id) { return kPushAlert == id; }\n',
     'handset_app/x/x.cpp:1: id 0x5F0B written as a number: constexpr uint16_t kPushAlert = 0x5F0B;'),
    ('row of an id table', 'struct Route {\n  RtkMessageId id;\n  uint16_t bytes;\n};\n'
     'constexpr Route kRoutes[] = {\n    {APPI_SMS_WAITING_IND, 20},\n    {0x2c01, 20},\n};\n',
     'handset_app/x/x.cpp:7: id 0x2c01 written as a number: {0x2c01, 20},'),
    ('in libtessan', 'constexpr RtkMessageId kMmsInd = 0x55E3;\n',
     'libtessan/x/x.cpp:1: id 0x55E3 written as a number: constexpr RtkMessageId kMmsInd = 0x55E3;'),
]


class CheckMessageIds(unittest.TestCase):
    def check(self, files):
        with tempfile.TemporaryDirectory() as d:
            for name, text in files.items():
                path = os.path.join(d, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(text)
            r = subprocess.run([sys.executable, CHECK, '--root', d], capture_output=True, text=True)
            return r.returncode, r.stdout.splitlines()

    def test_ids_by_name_and_numbers_that_are_no_ids_pass(self):
        self.assertEqual(self.check({'handset_app/x/x.cpp': CLEAN, 'libtessan/x/x.h': CLEAN}), (0, []))

    def test_the_kernel_and_the_tests_are_left_out(self):
        source = 'constexpr RtkMessageId kRtkIdContinue = 0xFFFD;\n'
        self.assertEqual(self.check({'handset_app/rtk/rtk.h': source, 'tests/handset_app/x/x.cpp': source}), (0, []))

    def test_each_id_written_as_a_number_fails_naming_its_line(self):
        for name, source, line in FINDINGS:
            with self.subTest(name):
                path = line.split(':')[0]
                self.assertEqual(self.check({'handset_app/y/clean.cpp': CLEAN, path: source}), (1, [line]))

    def test_the_programs_tree_passes(self):
        r = subprocess.run([sys.executable, CHECK, '--root', ROOT], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout)


if __name__ == '__main__':
    unittest.main()
