// The access supervisor's services as SPS's test sets them: the access
// status by file code, and each call recorded; a read that is granted is
// sent to SAP as the supervisor would.
#include "tests/handset_app/PROT/spv/spvss/sps_fixture.h"

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"

namespace sps_testing {
// Replaces the access supervisor's services with functions that consult or fill one shared object,
// reached through Acc() and created on first use. Tests write the status map and read the call
// list, while SPS calls the services from its own kernel task, so both helpers lock the mutex.
// Status queries leave no entry in the list; file requests, SIM errors and ends of initialisation
// do.
AccFake& Acc() {
  static AccFake f;
  return f;
}
}  // namespace sps_testing

using sps_testing::Acc;

std::atomic<uint32_t> v_acc_SpvFlags{0};
std::atomic<uint8_t> gv_acc_DialCodeSelection{1};

namespace {
void Note(const char* what, uint8_t pid, uint8_t a, uint8_t b) {
  std::lock_guard<std::mutex> lock(Acc().mu);
  Acc().calls.push_back({what, pid, a, b});
}
uint8_t StatusOf(uint16_t code) {
  std::lock_guard<std::mutex> lock(Acc().mu);
  const auto it = Acc().status.find(code);
  // A file code that a test has not set reads as 0, so a read of it is refused.
  return it == Acc().status.end() ? 0 : it->second;
}
}  // namespace

uint8_t acc3_6TestAllAccessFiles(uint16_t code) { return StatusOf(code); }

uint8_t acc3_11SimBinaryReadReq(uint8_t pid, uint8_t file) {
  Note("read", pid, file, 0);
  // Only status 2 posts the read to SAP; with 1 or 0x41 the call is recorded but refused.
  if (StatusOf(file) != 2) return 0;
  upv1_5SendBasicCommand(pid, PID_SAP, MOBI_SAP_BINARY_READ_REQ, file);
  return 1;
}
uint8_t acc3_12SimBinaryUpdReq(uint8_t pid, uint8_t file, uint16_t, const uint8_t*, uint16_t) {
  Note("update", pid, file, 0);
  return 0;
}
uint8_t acc3_13SimRecordReadReq(uint8_t pid, uint8_t file, uint8_t) {
  Note("record read", pid, file, 0);
  return 0;
}
uint8_t acc3_14SimRecordUpdReq(uint8_t pid, uint8_t file, uint8_t, uint8_t, const uint8_t*, uint8_t) {
  Note("record update", pid, file, 0);
  return 0;
}
uint8_t acc2_101ForwSimError(uint8_t pid, const RtkMessage*, uint8_t extra) {
  Note("sim error", pid, extra, 0);
  return 0x21;
}
void acc3_130EndOfSpvInit(uint8_t pid, const UpvOrigin*, uint8_t answer_wanted, uint8_t operation) {
  // The operation goes into a and the answer flag into b, the reverse of the parameter order.
  Note("end", pid, operation, answer_wanted);
}
uint8_t acc3_131IncorrectInitPhase(uint8_t pid, const UpvOrigin*, uint8_t answer_wanted, uint8_t operation,
                                   const RtkMessage*) {
  Note("end err", pid, operation, answer_wanted);
  return 0x21;
}
uint8_t acc1_111NetworkOperations(uint8_t) { return 1; }
