// The access supervisor's services and the link quality, as the tests set
// them: each call is recorded; the reads and updates are sent to SAP as the
// supervisor would when the access is granted.
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "tests/handset_app/PROT/spv/spvpap/spp_fixture.h"

namespace spp_testing {
AccFake& Acc() {
  static AccFake f;
  return f;
}
std::atomic<int> g_link_quality{0};
}  // namespace spp_testing

using spp_testing::Acc;

std::atomic<uint32_t> v_acc_SpvFlags{0};

namespace {
void Note(spp_testing::AccCall call) {
  std::lock_guard<std::mutex> lock(Acc().mu);
  Acc().calls.push_back(std::move(call));
}
uint8_t StatusOf(uint16_t code) {
  std::lock_guard<std::mutex> lock(Acc().mu);
  const uint8_t index = code & 0xFF;
  if (index >= 75) return 1;
  return (code & 0x8000) != 0 ? Acc().update[index] : Acc().status[index];
}
}  // namespace

uint8_t acc3_6TestAllAccessFiles(uint16_t code) { return StatusOf(code); }

uint8_t acc3_11SimBinaryReadReq(uint8_t pid, uint8_t file) {
  const uint8_t s = StatusOf(file);
  Note({"read", pid, file, 0, 0, 0, {}});
  if ((s & 0x0F) != 2) return 0;
  upv1_5SendBasicCommand(pid, PID_SAP, MOBI_SAP_BINARY_READ_REQ, file);
  return 1;
}

uint8_t acc3_12SimBinaryUpdReq(uint8_t pid, uint8_t file, uint16_t count, const uint8_t* data, uint16_t length) {
  const uint8_t s = StatusOf(static_cast<uint16_t>(file | 0x8000));
  Note({"update", pid, file, 0, 0, 0, std::vector<uint8_t>(data, data + (count < 255 ? count : 255))});
  (void)length;
  if ((s & 0x0F) != 2) return 0;
  upv1_5SendBasicCommand(pid, PID_SAP, MOBI_SAP_BINARY_UPDATE_REQ, file);
  return 1;
}

uint8_t acc3_13SimRecordReadReq(uint8_t pid, uint8_t file, uint8_t record) {
  const uint8_t s = StatusOf(file);
  Note({"record read", pid, file, record, 0, 0, {}});
  if ((s & 0x0F) != 2) return 0;
  upv1_5SendBasicCommand(pid, PID_SAP, MOBI_SAP_RECORD_READ_REQ, record);
  return 1;
}

uint8_t acc3_14SimRecordUpdReq(uint8_t pid, uint8_t file, uint8_t record, uint8_t count, const uint8_t* data,
                               uint8_t length) {
  const uint8_t s = StatusOf(static_cast<uint16_t>(file | 0x8000));
  Note({"record update", pid, file, record, count, length, std::vector<uint8_t>(data, data + length)});
  if ((s & 0x0F) != 2) return 0;
  upv1_5SendBasicCommand(pid, PID_SAP, MOBI_SAP_RECORD_UPDATE_REQ, record);
  return 1;
}

uint8_t acc2_101ForwSimError(uint8_t pid, const RtkMessage*, uint8_t extra) {
  Note({"sim error", pid, 0, 0, 0, extra, {}});
  return Acc().cause;
}

void acc3_130EndOfSpvInit(uint8_t pid, const UpvOrigin*, uint8_t answer_wanted, uint8_t operation) {
  Note({"end", pid, 0, 0, operation, answer_wanted, {}});
}

uint8_t acc3_131IncorrectInitPhase(uint8_t pid, const UpvOrigin*, uint8_t answer_wanted, uint8_t operation,
                                   const RtkMessage*) {
  Note({"end err", pid, 0, 0, operation, answer_wanted, {}});
  return Acc().cause;
}

uint8_t acc1_111NetworkOperations(uint8_t mode) {
  Note({"network", 0, 0, 0, mode, 0, {}});
  return 1;
}

extern "C" int wifi_GetLinkQuality(void) { return spp_testing::g_link_quality.load(); }

// GSM 11.11 record status: bit 0 set for a record that holds a message.
extern "C" uint8_t spm2_28InitMsgStatusFromSim(uint8_t status) { return (status & 1) != 0 ? 1 : 0; }
