// The handset booted whole by tools/run-handset on an emulated flash: with
// 128 KiB or less free above the MMS reserve, opening the main menu turns
// the MMS memory-full indicator on, and the idle screen's status bar shows
// it (it flashes: of shots 0.4 s apart, some show it in its slot); with the
// flash back to the host disk's room, the slot stays as it was before.
#include <string>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

// The MMS message indicator's slot of the status bar.
constexpr int kSlotX = 36, kSlotY = 2, kSlotW = 13, kSlotH = 14;

class MmsMemoryRun : public handset_testing::BootedScreensRun {
 protected:
  MmsMemoryRun() : BootedScreensRun("e2e-mms-memory") {}
  void Shots(const std::string& prefix, int n) {
    for (int i = 0; i < n; ++i) {
      Line("board screenshot " + dir_.path() + "/" + prefix + std::to_string(i) + ".png 1");
      Line("sleep 0.4");
    }
  }
  std::vector<uint16_t> Slot(const std::string& name) {
    plat::png::Picture565 p;
    std::string err;
    EXPECT_TRUE(plat::png::ReadRgb565(dir_.path() + "/" + name + ".png", &p, &err)) << err << "\n" << out_;
    std::vector<uint16_t> out;
    for (int y = kSlotY; y < kSlotY + kSlotH && y < p.height; ++y)
      for (int x = kSlotX; x < kSlotX + kSlotW && x < p.width; ++x) out.push_back(p.pixels[y * p.width + x]);
    return out;
  }
};

TEST_F(MmsMemoryRun, AFullFlashShowsTheMemoryFullIndicatorAndFreeingSpaceClearsIt) {
  WaitClock();
  Key(kLeftSoft);
  Key(kBack);
  Shots("before", 1);
  Line("board flash free 589824");  // 64 KiB above the 512 KiB reserve
  Key(kLeftSoft);
  Key(kBack);
  Shots("full", 5);
  Line("board flash off");
  Key(kLeftSoft);
  Key(kBack);
  Line("sleep 1.5");  // a flash step draws the slot off
  Shots("freed", 5);
  ASSERT_TRUE(Run()) << out_;
  const std::vector<uint16_t> before = Slot("before0");
  int shown = 0;
  for (int i = 0; i < 5; ++i) shown += Slot("full" + std::to_string(i)) != before ? 1 : 0;
  EXPECT_GE(shown, 1) << out_;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Slot("freed" + std::to_string(i)), before) << i;
}

}  // namespace
