// The handset booted whole by tools/run-handset: the main menu's WAP item
// initialises the WAP control process and starts a browsing session on the
// kit (start mode 0, {0, 1} posted), with the factory profile's proxyless
// objects; the session's inactivity time-out (one minute, written before
// boot) makes the wap module end it.
#include <string>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"
#include "tests/support/run_tool.h"

namespace {

using namespace handset_testing::board_keys;

class WapRun : public handset_testing::BootedScreensRun {
 protected:
  WapRun() : BootedScreensRun("e2e-wap") {}
  bool InactivityMinutes(int minutes) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%02x%02x", minutes & 0xFF, minutes >> 8);
    const handset_testing::RunResult r = handset_testing::RunProgram(
        {HANDSET_BUILD "/bin/eep_write", "--root", dir_.path() + "/root", "--block", std::string("0x1306:0=") + hex},
        dir_.path());
    return r.status == 0;
  }
  size_t Find(const std::string& text, size_t from = 0) const { return out_.find(text, from); }
};

TEST_F(WapRun, TheMainMenuStartsABrowsingSessionThatItsInactivityEnds) {
  ASSERT_TRUE(InactivityMinutes(1));
  WaitClock();
  Line("tracetxon WCTR");
  Line("tracerxon WCTR");
  Line("tracetxon WNET");
  Line("tracerxon WNET");
  Line("upvprint");
  Line("printon WCTR");
  Key(kLeftSoft);
  for (int i = 1; i < 8; ++i) Key(kDown);
  Key(kSelect);
  Line("sleep 4");
  Line("wap state");
  Line("sleep 64");
  Line("wap state");
  ASSERT_TRUE(Run()) << out_;
  const size_t init = Find("MAPI_WCTR_INIT_HSER_CNF");
  ASSERT_NE(init, std::string::npos) << out_;
  ASSERT_NE(Find("UPPostEvent {0, 1} = 0"), std::string::npos) << out_;
  // The kit's start puts the content registry, converters and compiler in place.
  EXPECT_NE(Find("content registry: 30 types, converters and the markup compiler in place"), std::string::npos)
      << out_;
  const size_t started = Find("MAPI_WCTR_ACTIVATE_HSER_CNF", init);
  ASSERT_NE(started, std::string::npos) << out_;
  // The debug shell's answers come on another stream than the traces.
  const size_t active = Find("wap state: A 2 B 0 C 2 aux 0, s_wcr_Activated");
  ASSERT_NE(active, std::string::npos) << out_;
  EXPECT_NE(Find("wap state: A 5 B 0 C 1 aux 0, s_wcr_Deactivated", active), std::string::npos) << out_;
  const size_t idle = Find("MAPI_WCTR_DEACTIVATE_ASER_IND", started);
  ASSERT_NE(idle, std::string::npos) << out_;
  EXPECT_NE(Find("MAPI_WCTR_DEACTIVATE_HSER_CNF", idle), std::string::npos) << out_;
  // The factory profile has no proxy: the proxyless objects, then the bearer event and the start.
  EXPECT_NE(Find("browser:pxlogical..0.port..0.service..0 = HTTP (0)"), std::string::npos) << out_;
  EXPECT_NE(Find("browser:pxlogical..0.pxphysical..0.pxaddrtype = IPV4 (0)"), std::string::npos) << out_;
  EXPECT_NE(Find("UPPostEvent {44, 0} = 0"), std::string::npos) << out_;
}

}  // namespace
