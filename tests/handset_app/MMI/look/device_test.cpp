// The device opcodes on assembled scripts: MCC_MELODY at the volumes the
// settings blocks give, kept within the level tables; the opcodes that do
// nothing move on.
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/lk0tab.h"
#include "handset_app/MMI/look/srce/lk_look.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"

namespace looktest {
namespace {

struct Started {
  int id, volume, mode;
  bool operator==(const Started&) const = default;
};
std::vector<Started>& Melodies() {
  static std::vector<Started> m;
  return m;
}

class DeviceOpcodeTest : public OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    if (HasFatalFailure()) return;
    gs_look.v_flag = 0;
    Melodies().clear();
    hs_InstallServices(HsMelodyServices{
        .hmel_StartMelody = [](int id, int volume, int mode) { Melodies().push_back({id, volume, mode}); },
    });
    Load("script mel notrack\n"
         "  MCC_DISP_IRDA_SERVER\n  MCC_LED\n"
         "  MCC_MELODY att1=100 att2=0\n  MCC_MELODY att1=1 att2=0\n  MCC_MELODY att1=1 att2=3\n"
         "  MCC_GETKEY att3=0xFFFF\n");
  }
  void TearDown() override {
    hs_ResetNeighbourServices();
    OpsKernelTest::TearDown();
  }
  static std::vector<uint8_t> Block(uint16_t id) {
    uint16_t offset = 0, size = 0;
    EXPECT_TRUE(eep::LocateBlock(id, &offset, &size));
    return std::vector<uint8_t>(size, 0);
  }
  static void SaveVolumes(uint8_t ring, uint8_t melody) {
    std::vector<uint8_t> ring_block = Block(0x0F07);
    ring_block[1] = ring & 7;
    ring_block[2] = static_cast<uint8_t>((ring >> 3) << 7);
    hfd2_31SaveBlockNameInRamImage(0x0F07, ring_block.data());
    std::vector<uint8_t> melody_block = Block(0x0F01);
    melody_block[1] = static_cast<uint8_t>(melody << 1);
    hfd2_31SaveBlockNameInRamImage(0x0F01, melody_block.data());
  }
};

struct VolumeCase {
  uint8_t ring, melody;  // the settings values
  int alert, other;      // the volumes the melodies start with
};

// The alert melody (94 to 126) takes the ring volume plus one, the others
// the melody volume; both stop at the tables' last entry, 5.
TEST_F(DeviceOpcodeTest, MelodyTakesTheVolumeOfItsSettingsBlock) {
  for (const VolumeCase& c : {VolumeCase{0, 0, 1, 0}, VolumeCase{2, 3, 3, 3}, VolumeCase{4, 5, 5, 5},
                              VolumeCase{7, 6, 5, 5}, VolumeCase{9, 7, 5, 5}, VolumeCase{15, 4, 5, 4}}) {
    SCOPED_TRACE(testing::Message() << "ring " << int(c.ring) << " melody " << int(c.melody));
    Melodies().clear();
    SaveVolumes(c.ring, c.melody);
    EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("mel"), nullptr), MCC_TAKEN);
    EXPECT_EQ(Melodies(), (std::vector<Started>{{100, c.alert, 2}, {1, c.other, 2}}));
  }
}

}  // namespace
}  // namespace looktest
