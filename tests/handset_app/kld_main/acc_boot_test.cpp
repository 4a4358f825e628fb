// The SIM side's start in the program's tables: SAP reports the virtual
// card, or the emulated one without a card, and the access supervisor runs
// its start-up on SAP's answers: card in, the emergency-number file status,
// the PIN status asked of the security process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/access/sap.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/kld_main/system_start.h"
#include "platform/board/clock.h"
#include "platform/devices/sim_device.h"
#include "platform/devices/sim_card_files.h"
#include "tests/handset_app/hw/hw_test_util.h"

namespace {

std::string CardText() {
  std::ifstream in(std::string(HANDSET_SOURCE_DIR) + "/data/sim/card.txt");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AccBootTest : public hw_testing::HwFixture {
 protected:
  void TearDown() override {
    hsmc_Stop();
    RtkStop();
    HwFixture::TearDown();
  }
  void Boot() {
    hw_SetStartFlags();
    dpw_OpenPowerControl();
    RtkInitWithTables(KldKernelTables());
    hsmc_SendInitReq();
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + 1));
    RtkParams(m)[0] = 0;
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_ACC), MOBI_ENV_START_IND, m);
  }
  static bool RunUntil(const RtkTransition* state) {
    const RtkTransition* now = nullptr;
    for (int i = 0; i < 20000; ++i) {
      plat::board::Clock::Advance(plat::board::kMillis);
      if (RtkGetInstanceState(PID_ACC, 0, &now) == RtkOk && now == state) return true;
    }
    return false;
  }
};

TEST_F(AccBootTest, VirtualCardAndEmulatedCardReachThePinStatus) {
  for (bool with_card : {true, false}) {
    SCOPED_TRACE(with_card ? "virtual card inserted" : "no card");
    if (with_card) {
      auto files = std::make_shared<plat::devices::SimCardFiles>();
      std::string err;
      ASSERT_TRUE(plat::devices::SimCardFiles::Parse(CardText(), files.get(), &err)) << err;
      plat::devices::SimCardScript card;
      card.atr = {0x3B, 0x00};
      card.files = files;
      ASSERT_TRUE(plat::devices::SimInsertCard(card));
    } else {
      ASSERT_TRUE(plat::devices::SimRemoveCard());
    }
    Boot();
    // SAP's card-in, the status of EF ECC, EF ELP and EF LP answered by
    // SAP, and the PIN status asked: the security process answers it.
    ASSERT_TRUE(RunUntil(s_acc_WaitChv1Status));
    EXPECT_EQ(acc3_0ActivationStatus(36) & 0xFF, 2) << "EF ECC known present from SAP's answer";
    hsmc_Stop();
    RtkStop();
  }
}

}  // namespace
