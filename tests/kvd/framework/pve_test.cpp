#include "kvd/framework/pve/pve_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/speech_signal.h"

namespace {

struct Log {
  std::vector<std::vector<int>> events;  // {event, op1, op2}
  std::vector<std::pair<int, int>> periods;
  std::vector<std::vector<uint8_t>> packets;
};

class Pve : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = std::make_unique<PVE_CODEC>();
    pveInit(c_.get(), 0);
    c_->ctx = &log_;
    c_->event = [](void* ctx, uint16_t e, uint16_t a, uint16_t b) {
      static_cast<Log*>(ctx)->events.push_back({e, a, b});
    };
    c_->setPeriod = [](void* ctx, uint16_t p, int wb) { static_cast<Log*>(ctx)->periods.emplace_back(p, wb); };
    c_->pkt.ctx = &log_;
    c_->pkt.send = [](void* ctx, const PVE_PACKET* rec, int len) {
      const auto* b = reinterpret_cast<const uint8_t*>(rec);
      static_cast<Log*>(ctx)->packets.emplace_back(b, b + len);
    };
  }
  void TearDown() override { pveRelease(c_.get()); }

  // One ingress tick of 80 samples.
  void Tick(const int16_t* pcm) {
    encoder_ratechange(c_.get());
    pveEncodeTick(c_.get(), pcm, 80);
    pveIngressTickEnd(c_.get());
  }

  std::unique_ptr<PVE_CODEC> c_;
  Log log_;
};

TEST_F(Pve, RefusesCodecsWithoutAnEncoder) {
  const int16_t pcm[160] = {};
  ASSERT_EQ(pveRequestEncoder(c_.get(), 0, 160), 0);
  Tick(pcm);
  EXPECT_EQ(c_->current, 0u);
  // G.729 and G.729E (no frame size), G.728, iLBC, G.723.1 and BroadVoice
  // (no codec here): refused with 16, the running encoder kept.
  for (int t : {7, 8, 9, 10, 11, 12, 14, 38, 43}) {
    SCOPED_TRACE(t);
    log_.events.clear();
    ASSERT_EQ(pveRequestEncoder(c_.get(), static_cast<uint32_t>(t), 160), 0);
    Tick(pcm);
    EXPECT_EQ(log_.events, (std::vector<std::vector<int>>{{HAPI_CODEC_EXCEPTION_EVT, 16, t}}));
    EXPECT_EQ(c_->current, 0u);
  }
  // Too long a packet time: 18 with the largest one.
  log_.events.clear();
  ASSERT_EQ(pveRequestEncoder(c_.get(), 0, 800), 0);
  Tick(pcm);
  EXPECT_EQ(log_.events, (std::vector<std::vector<int>>{{HAPI_CODEC_EXCEPTION_EVT, 18, 640}}));
  // A second request while one waits: 0 and -1.
  log_.events.clear();
  ASSERT_EQ(pveRequestEncoder(c_.get(), 18, 320), 0);
  EXPECT_EQ(pveRequestEncoder(c_.get(), 6, 160), -1);
  EXPECT_EQ(log_.events, (std::vector<std::vector<int>>{{HAPI_CODEC_EXCEPTION_EVT, 0, 6}}));
}

TEST_F(Pve, EncoderChangesAtPacketBoundaries) {
  const std::vector<int16_t> pcm = handset_testing::SpeechLike(8000, 400);
  ASSERT_EQ(pveRequestEncoder(c_.get(), 0, 160), 0);
  for (int k = 0; k < 4; ++k) Tick(pcm.data() + 80 * k);
  EXPECT_EQ(log_.events, (std::vector<std::vector<int>>{{HAPI_CODEC_RATE_CHANGE_EVT, 0, 0}}));
  // Two 20 ms packets of 160 bytes, each as one 0x3041 record.
  ASSERT_EQ(log_.packets.size(), 2u);
  EXPECT_EQ(log_.packets[0].size(), 8u + 160);
  // To wideband G.711 (a wideband thread): the thread changes at a
  // packet's end, the codec on the next tick, with one 0x2C1.
  log_.events.clear();
  ASSERT_EQ(pveRequestEncoder(c_.get(), 36, 160), 0);
  Tick(pcm.data() + 320);
  EXPECT_TRUE(log_.periods.empty());  // inside a packet
  Tick(pcm.data() + 400);
  EXPECT_TRUE(log_.events.empty());
  EXPECT_EQ(log_.periods, (std::vector<std::pair<int, int>>{{80, 1}}));
  EXPECT_EQ(c_->current, 0u);
  encoder_ratechange(c_.get());
  EXPECT_EQ(c_->current, 36u);
  EXPECT_EQ(log_.events, (std::vector<std::vector<int>>{{HAPI_CODEC_RATE_CHANGE_EVT, 36, 0}}));
}

// With the generic VAD, a silent start of packet is a generic SID or
// nothing; inside a packet frames are coded.
TEST_F(Pve, GenericVadSendsSids) {
  const int16_t quiet[80] = {};
  ASSERT_EQ(pveRequestEncoder(c_.get(), 0x0100, 160), 0);
  for (int k = 0; k < 60; ++k) Tick(quiet);
  // Coded through the VAD's hang, then one SID of one byte.
  int sids = 0, voice = 0;
  for (const auto& p : log_.packets) {
    const int type = p[0] | p[1] << 8;
    if (type == 0x0241) {
      ++sids;
      EXPECT_EQ(p.size(), 9u);
    }
    voice += type == 0x0100;
  }
  EXPECT_EQ(sids, 1);
  EXPECT_GT(voice, 5);
  EXPECT_GE(c_->stats.w[AJC_ST_ENC_SID], 1);
  EXPECT_GT(c_->stats.w[AJC_ST_ENC_SILENCE], 0);
}

JB_PACKET Put(PVE_CODEC* c, int cls, int code, const uint16_t* words, int n, int lenByte = 0) {
  const int block = ajcAllocPayload(&c->ajc);
  memcpy(jbStoreBlock(&c->ajc.store, block), words, static_cast<size_t>(n) * 2);
  return JB_PACKET{static_cast<uint16_t>(cls << 8 | code), static_cast<uint16_t>(block << 8 | lenByte), 0, 0};
}

TEST_F(Pve, DecoderFollowsTheReleasedFrames) {
  ajcReset(&c_->ajc, 0, AJC_RESET_LAYOUT);
  int16_t out[160];
  uint16_t g711[20];
  memset(g711, 0xD5, sizeof g711);
  AJC_DECINT di{};
  di.pkt1 = Put(c_.get(), JB_CLASS_VOICE, 0, g711, 20);
  di.numCurrPkt = 1;
  synthesize_native_speech(c_.get(), &di, out);
  EXPECT_EQ(c_->activeDecoder, 0);
  EXPECT_EQ(c_->threadsize, 40);
  // A G.729 Annex B SID switches the decoder to G.729A.
  log_.events.clear();
  const uint16_t sid[1] = {0x1234};
  di.pkt1 = Put(c_.get(), JB_CLASS_SID, AJC_SID_G729, sid, 1);
  synthesize_native_speech(c_.get(), &di, out);
  EXPECT_EQ(c_->activeDecoder, 6);
  EXPECT_EQ(log_.events, (std::vector<std::vector<int>>{{HAPI_CODEC_RATE_CHANGE_EVT, 6, 1}}));
  EXPECT_EQ(c_->threadsize, 80);
  // A codec with no decoder here: refused with 17, its payload let go.
  log_.events.clear();
  const uint16_t g723[12] = {};
  di.pkt1 = Put(c_.get(), JB_CLASS_VOICE, 9, g723, 12);
  const int before = c_->ajc.store.inUse;
  synthesize_native_speech(c_.get(), &di, out);
  EXPECT_EQ(log_.events, (std::vector<std::vector<int>>{{HAPI_CODEC_EXCEPTION_EVT, 17, 9}}));
  EXPECT_EQ(c_->activeDecoder, 6);
  EXPECT_EQ(c_->ajc.store.inUse, before - 1);
}

// A generic SID longer than the SID buffer is cut to it: comfort noise
// takes the level word and nothing beyond the buffer changes.
TEST_F(Pve, LongGenericSidIsCutToTheBuffer) {
  ajcReset(&c_->ajc, 13, AJC_RESET_LAYOUT);  // 40-word blocks
  int16_t out[160];
  uint16_t pcm[40] = {};
  AJC_DECINT di{};
  di.pkt1 = Put(c_.get(), JB_CLASS_VOICE, 13, pcm, 40);
  di.numCurrPkt = 1;
  synthesize_native_speech(c_.get(), &di, out);
  ASSERT_EQ(c_->activeDecoder, 13);
  const CNG before = c_->cngState;
  uint16_t sid[40];
  for (int i = 0; i < 40; ++i) sid[i] = static_cast<uint16_t>(0x2800 + i);
  di.pkt1 = Put(c_.get(), JB_CLASS_SID, AJC_SID_GENERIC, sid, 40, 80);
  EXPECT_EQ(synthesize_native_speech(c_.get(), &di, out), 1);
  EXPECT_EQ(c_->sidWords[0], 0x2800);
  EXPECT_EQ(c_->sidWords[PVE_SID_WORDS - 1], 0x2800 + PVE_SID_WORDS - 1);
  EXPECT_EQ(c_->cngState.mode, before.mode);
  EXPECT_EQ(c_->cngState.level, -10240);  // 40 dB down
  EXPECT_EQ(c_->ajc.store.inUse, 0);
}

}  // namespace
