// The virtual card behind the access supervisor's services: record reads
// answered from the test's files as SAP answers them.
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "tests/handset_app/PROT/spv/spvdir/spd_fixture.h"

namespace spd_testing {
// One card serves the whole test process and outlives each test, so the fixture's SetUp has to
// reset every field a test may change.
Card& TheCard() {
  static Card c;
  return c;
}
// FMM keeps the blocks it is asked to save and answers reads from them
// (0xFF for a block never saved).
int AnswerFmm(RtkReceived* r) {
  // Other kinds of event are passed over before the message is read as a block request.
  if (r->kind != kRtkReceivedMessage) return 0;
  const uint16_t id = reinterpret_cast<const eep::FmmBlockReq*>(r->message)->id;
  if (r->message->op == MOBI_FMM_SAVE_BLOCKNAME_REQ) {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    // The contents start after the 8-byte header and 4 bytes that hold the block id, so a 20-byte
    // request saves 8 bytes. The length must be at least 12.
    const auto* p = reinterpret_cast<const uint8_t*>(r->message) + 12;
    TheCard().blocks[id].assign(p, p + (r->message->length - 12));
    TheCard().saved_blocks.push_back(id);
  }
  if (r->message->op == MOBI_FMM_READ_BLOCKNAME_REQ && TheCard().answer_blocks) {
    auto* a = static_cast<eep::FmmBlockCnf*>(RtkGetMemory(sizeof(eep::FmmBlockCnf)));
    a->id = id;
    std::memset(a->bytes, 0xFF, sizeof a->bytes);
    {
      std::lock_guard<std::mutex> lock(TheCard().mu);
      auto it = TheCard().blocks.find(id);
      // A block shorter than the answer keeps 0xFF in the rest, and a longer one is cut to fit.
      if (it != TheCard().blocks.end()) std::memcpy(a->bytes, it->second.data(), std::min(it->second.size(), sizeof a->bytes));
    }
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_FMM), RtkAddress(0, PID_SPD), MOBI_FMM_READ_BLOCKNAME_CNF, a);
  }
  return 0;
}
}  // namespace spd_testing

using spd_testing::TheCard;

uint8_t acc3_6TestAllAccessFiles(uint16_t code) {
  std::lock_guard<std::mutex> lock(TheCard().mu);
  // find() leaves the map alone; a code the test never set yields 0x01.
  auto it = TheCard().access.find(code);
  return it == TheCard().access.end() ? 0x01 : it->second;
}
uint16_t acc3_0ActivationStatus(uint16_t) { return TheCard().activation; }
uint8_t acc3_8FdnChangeMode() { return 2; }
uint8_t acc3_3FdnRestrictedMode() { return TheCard().fdn_on; }
uint8_t acc3_4BdnRestrictedMode() { return TheCard().bdn_on; }

namespace {
void AnswerRead(uint8_t pid, uint8_t file, uint8_t record) {
  std::vector<uint8_t> data;
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    auto& f = TheCard().files[file];
    // Records count from 1: in a file of 10, record 10 is f[9], while 0 and 11 give no data. Such
    // a read is still confirmed, with length 0.
    if (record >= 1 && record <= f.size()) data = f[record - 1];
  }
  auto* a = static_cast<MobiSapRecordData*>(RtkGetMemory(sizeof(MobiSapRecordData)));
  std::memset(RtkParams(&a->header), 0xFF, sizeof(MobiSapRecordData) - 8);
  a->file_index = file, a->record = record, a->length = static_cast<uint8_t>(data.size());
  std::memcpy(a->data, data.data(), data.size());
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SAP), RtkAddress(0, pid), MOBI_SAP_RECORD_READ_CNF, a);
}
}  // namespace

void spd_testing::Flush() {
  std::vector<std::pair<uint8_t, uint8_t>> held;
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    // The list is taken out under the lock and answered after it is released, because AnswerRead
    // locks the same mutex, which is not recursive. A read that SPD makes in response is held
    // again until the next Flush while answer_reads is false.
    held.swap(TheCard().held);
  }
  for (const auto& [file, record] : held) AnswerRead(PID_SPD, file, record);
}

uint8_t acc3_13SimRecordReadReq(uint8_t pid, uint8_t file, uint8_t record) {
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    // The read is logged even if its answer is held back, so a test can see the request before it
    // lets SPD go on.
    TheCard().reads.emplace_back(file, record);
    if (!TheCard().answer_reads) {
      TheCard().held.emplace_back(file, record);
      return 1;
    }
  }
  AnswerRead(pid, file, record);
  return 1;
}
// An update is written to the card's file and confirmed as SAP does.
uint8_t acc3_14SimRecordUpdReq(uint8_t pid, uint8_t file, uint8_t record, uint8_t count, const uint8_t* data,
                               uint8_t length) {
  {
    std::lock_guard<std::mutex> lock(TheCard().mu);
    TheCard().updates.emplace_back(file, record);
    auto& f = TheCard().files[file];
    if (record >= 1 && record <= f.size()) {
      // The record takes the full length, padded with 0xFF: 5 bytes written to a 28-byte record
      // leave 23 bytes of padding. A record outside the file changes nothing but is still logged.
      f[record - 1].assign(length, 0xFF);
      std::memcpy(f[record - 1].data(), data, std::min(count, length));
    }
    // The data is already written here, so a later read returns it even when the confirmation is
    // withheld.
    if (!TheCard().answer_updates) return 1;
  }
  auto* a = static_cast<MobiSapRecordData*>(RtkGetMemory(sizeof(MobiSapRecordData)));
  std::memset(RtkParams(&a->header), 0xFF, sizeof(MobiSapRecordData) - 8);
  a->file_index = file, a->record = record;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SAP), RtkAddress(0, pid), MOBI_SAP_RECORD_UPDATE_CNF, a);
  return 1;
}
uint8_t acc2_101ForwSimError(uint8_t, const RtkMessage*, uint8_t) { return 0x21; }
