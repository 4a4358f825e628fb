// The handset booted whole by tools/run-handset on a board with a 16 MiB
// emulated flash: filled (boardctl flash fill) to 192 KiB above the MMS
// reserve of 512 KiB, opening the main menu leaves the status bar as it
// was; filled to 128 KiB above it, opening the main menu turns the MMS
// memory-full indicator on, and the idle screen's status bar flashes it
// (its two steps a second each: of shots 0.4 s apart, each is one of the
// two golden pictures and both are seen); with the filler removed, opening
// the main menu again clears it.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

constexpr int kFlashBytes = 16 << 20;
constexpr int kReserve = 512 * 1024;
constexpr int kShots = 6;

class MmsMemoryRun : public handset_testing::BootedScreensRun {
 protected:
  MmsMemoryRun() : BootedScreensRun("e2e-mms-memory") { extra_ = {"--flash-size", std::to_string(kFlashBytes)}; }
  void OpenAndLeaveMainMenu() {
    Key(kLeftSoft);
    Key(kBack);
  }
  void Shots(const std::string& prefix) {
    for (int i = 0; i < kShots; ++i) {
      Line("board screenshot " + dir_.path() + "/" + prefix + std::to_string(i) + ".png 1");
      Line("sleep 0.4");
    }
  }
  plat::png::Picture565 Picture(const std::string& name) {
    plat::png::Picture565 p;
    std::string err;
    EXPECT_TRUE(plat::png::ReadRgb565(dir_.path() + "/" + name + ".png", &p, &err)) << err << "\n" << out_;
    return p;
  }
  static plat::png::Picture565 Golden(const std::string& name) {
    plat::png::Picture565 p;
    std::string err;
    EXPECT_TRUE(plat::png::ReadRgb565(std::string(LOOK_GOLDEN_DIR) + "/" + name + ".png", &p, &err)) << err;
    return p;
  }
};

TEST_F(MmsMemoryRun, AFullFlashShowsTheMemoryFullIndicatorAndFreeingSpaceClearsIt) {
  WaitClock();
  Key(kUp);  // the idle screen drawn again, with the switch's clock
  Shot("e2e_mms_memory_before");
  Line("board flash fill " + std::to_string(kReserve + 192 * 1024));
  OpenAndLeaveMainMenu();
  Line("sleep 1.5");
  Shot("e2e_mms_memory_room", {}, "e2e_mms_memory_before");
  Line("board flash fill " + std::to_string(kReserve + 128 * 1024));
  Line("board flash");
  OpenAndLeaveMainMenu();
  Shots("full");
  Line("board flash empty");
  OpenAndLeaveMainMenu();
  Line("sleep 1.5");  // the flash step after the change draws the slot
  for (int i = 0; i < 3; ++i) {
    Shot("e2e_mms_memory_freed" + std::to_string(i), {}, "e2e_mms_memory_before");
    Line("sleep 0.4");
  }
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
  // Each shot on the full flash is one of the indicator's two steps, and
  // both are seen.
  const char* update = std::getenv("HANDSET_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") return;
  const std::vector<uint16_t> on = Golden("e2e_mms_memory_full_on").pixels;
  const std::vector<uint16_t> dim = Golden("e2e_mms_memory_full_dim").pixels;
  ASSERT_NE(on, dim);
  int seen_on = 0, seen_dim = 0;
  for (int i = 0; i < kShots; ++i) {
    const std::vector<uint16_t> got = Picture("full" + std::to_string(i)).pixels;
    seen_on += got == on ? 1 : 0;
    seen_dim += got == dim ? 1 : 0;
    EXPECT_TRUE(got == on || got == dim) << "full" << i << " in " << dir_.path() << "\n" << out_;
  }
  EXPECT_GE(seen_on, 1) << out_;
  EXPECT_GE(seen_dim, 1) << out_;
}

}  // namespace
