// tPhone's voice-memo requests: a recording request as SIPRX forwards it
// runs the DSP's service, whose blocks and end come back as router records
// addressed to the sound recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "handset_app/BB/sr/sr.h"
#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/callmgr/callmgr_state.h"
#include "handset_app/hw/vbq/vbq.h"
#include "platform/dsp/amr_memo.h"

namespace {

std::mutex g_mu;
std::vector<std::vector<uint8_t>> g_sent;
int g_queue = -1;

int Capture(int qid, const void* buf, int len) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_queue = qid;
  const auto* p = static_cast<const uint8_t*>(buf);
  g_sent.emplace_back(p, p + len);
  return len;
}

template <class T>
std::vector<uint8_t> Forwarded(RtkMessageId id, T m) {
  m.head = RtkMessage{sizeof(T), RtkAddress(0, PID_HAU), RtkAddress(0, PID_SIPRX), id};
  const auto* p = reinterpret_cast<const uint8_t*>(&m);
  return std::vector<uint8_t>(p, p + sizeof m);
}

TEST(VoiceMemoRequests, ARecordingComesBackAsBlocksAndItsEnd) {
  CallMgrOutlet o = CallMgr_Outlet();
  o.send = Capture;
  CallMgr_SetOutlet(&o);
  g_sent.clear();
  std::vector<uint8_t> blocks(2 * plat::dsp::kMemoHalfBytes);
  VbqStartRecordReq req{};
  req.destination = blocks.data();
  req.format = 2;
  req.recorder = 10;
  const auto start = Forwarded(MOBI_HAU_VBQ_START_RECORD_REQ, req);
  ASSERT_TRUE(CallMgr_VoiceMemoRequest(start.data(), static_cast<int>(start.size())));
  // A message of the call manager's own is not one.
  std::vector<uint8_t> other(24, 0);
  EXPECT_FALSE(CallMgr_VoiceMemoRequest(other.data(), static_cast<int>(other.size())));
  int16_t tone[80];
  for (int i = 0; i < 80; ++i) tone[i] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * i / 8.0));
  for (int i = 0; i < 40; ++i) plat::dsp::MemoFrame(tone, nullptr, 80);
  CallMgr_SetOutlet(nullptr);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_queue, kCallMgrQueueRouter);
  SrAudioBlockInd block{};
  ASSERT_EQ(g_sent[0].size(), sizeof block);
  std::memcpy(&block, g_sent[0].data(), sizeof block);
  EXPECT_EQ(block.head.op, MOBI_SR_AUDIO_BLOCK_IND);
  EXPECT_EQ(block.head.length, sizeof block);
  EXPECT_EQ(block.half, 0);
  EXPECT_EQ(block.length, 160u);  // ten frames of 16 bytes
  EXPECT_EQ(block.counted, 160u);
  EXPECT_EQ(blocks[0] >> 3 & 0x0F, 2);
  RtkMessage end{};
  std::memcpy(&end, g_sent[1].data(), sizeof end);
  EXPECT_EQ(end.op, MOBI_SR_AUDIO_RECORD_END_IND);
  EXPECT_FALSE(plat::dsp::MemoRunning());
}

}  // namespace
