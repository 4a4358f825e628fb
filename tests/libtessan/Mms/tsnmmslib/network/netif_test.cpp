#include "libtessan/Mms/tsnmmslib/network/netif.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "libtessan/Mms/httplib/srce/http.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

std::deque<int32_t> g_slots;
std::vector<std::string> g_events;
uint32_t g_bodyWritten = 0;
int g_tokenResult = 0;

// The MM1 side: records each event it gets; a body request is answered
// with as many bytes as asked, at most 10.
struct Owner {
  EngineRequest base;
};
int OwnerComplete(uint32_t event, uint16_t, DalValue value, EngineRequest*) {
  std::string e = std::to_string(event);
  if (event == ETSN_MM1HandleMessageStart || event == ETSN_MM1HandleMessageEnd) {
    auto* r = reinterpret_cast<TkStatusRecord*>(value);
    e += " " + std::to_string(r->status);
    MMS_MemMgr_Deallocate(r);
  } else if (event == ETSN_MM1HandleMessageData) {
    auto* r = reinterpret_cast<TkDataRecord*>(value);
    e += " " + std::to_string(r->length);
    MMS_MemMgr_Deallocate(r->bytes);
    MMS_MemMgr_Deallocate(r);
  } else if (event == ETSN_MM1RequestPostData) {
    auto* r = reinterpret_cast<TkPostDataRecord*>(value);
    r->size = std::min<uint32_t>(r->size, 10);
    g_bodyWritten += r->size;
    e += " " + std::to_string(r->size);
  } else {
    e += " " + std::to_string(value);
  }
  g_events.push_back(e);
  return 0;
}

class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    g_slots.clear();
    g_events.clear();
    g_bodyWritten = 0;
    g_tokenResult = 0;
    MmsDeviceOps ops;
    ops.DevicePostRTOSMessage = [](int32_t slot) { g_slots.push_back(slot); };
    mms_InstallDeviceOps(ops);
    MmsEngineLayers layers;
    m4_BindEngineLayer(&layers);
    layers.mm1_handler = [](uint32_t e, uint16_t, DalValue value, void*) {
      g_events.push_back("MM1 " + std::to_string(e));
      auto* push = reinterpret_cast<TkPushRecord*>(value);
      if (e == ETSN_MM1HandlePushMsg && push != nullptr) {
        g_events.back() += " " + std::to_string(push->length);
        MMS_MemMgr_Deallocate(push->bytes);
        MMS_MemMgr_Deallocate(push);
      }
      return 0;
    };
    mms_InstallEngineLayers(layers);
    MmsTokenPath path;
    path.RequestToken = [](uint32_t, uint32_t, const char*, const char*, uint32_t) { return g_tokenResult; };
    mms_InstallTokenPath(path);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    gv_StorageRequest = SR_INITIAL;
    owner_.base.complete = OwnerComplete;
  }
  void TearDown() override {
    Pump();
    DAL_ApplicationUnInitialise();
    mms_InstallTokenPath(MmsTokenPath{});
    mms_InstallEngineLayers(MmsEngineLayers{});
    mms_InstallDeviceOps(MmsDeviceOps{});
  }
  static void Pump() {
    while (!g_slots.empty()) {
      const int32_t s = g_slots.front();
      g_slots.pop_front();
      DAL_ProcessRTOSMessage(s);
    }
  }
  // A GET taken by the transport; its handle value.
  uint32_t TakenGet() {
    auto* r = static_cast<TkGetRequest*>(MMS_MemMgr_Callocate(1, sizeof(TkGetRequest)));
    *r = TkGetRequest{&cell_, "http://mmsc.invalid/m/1", &owner_.base};
    MMS_POST_EVENT(ETSN_MM1UPMmsGet, 0, reinterpret_cast<DalValue>(r), nullptr);
    Pump();
    MMS_MemMgr_Deallocate(r);
    return cell_;
  }
  std::string Events() const {
    std::string all;
    for (const auto& e : g_events) all += (all.empty() ? "" : ", ") + e;
    return all;
  }

  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
  Owner owner_{};
  uint32_t cell_ = 0;
};

const std::string kGetDone = std::to_string(ETSN_MM1UpMmsGetDone);
const std::string kStart = std::to_string(ETSN_MM1HandleMessageStart);
const std::string kData = std::to_string(ETSN_MM1HandleMessageData);
const std::string kEnd = std::to_string(ETSN_MM1HandleMessageEnd);

TEST_F(Toolkit, AGetTakenReceivesItsReportsAndTheCapDropsTheRest) {
  const uint32_t h = TakenGet();
  EXPECT_EQ(Events(), kGetDone + " 0");
  EXPECT_EQ(gv_StorageRequest, SR_REQEUST);
  std::vector<uint8_t> bytes(60000, 1);
  EXPECT_EQ(DeviceHandleMsgStart(h, 0), 1);
  EXPECT_EQ(DeviceHandleMsgData(h, bytes.data(), 60000), 1);
  EXPECT_EQ(DeviceHandleMsgData(h, bytes.data(), 50000), 1) << "dropped past 102400";
  EXPECT_EQ(DeviceHandleMsgEnd(h, 0), 1);
  Pump();
  // The cut response ends as a failure.
  EXPECT_EQ(Events(), kGetDone + " 0, " + kStart + " 0, " + kData + " 60000, " + kEnd + " 1");
  EXPECT_EQ(DeviceHandleMsgStart(h, 0), 0) << "the record went with the end";
}

TEST_F(Toolkit, AFailedStartEndsTheRecord) {
  const uint32_t h = TakenGet();
  EXPECT_EQ(DeviceHandleMsgStart(h, EWAPMessageNotFound), 0);
  const uint8_t b[3] = {1, 2, 3};
  EXPECT_EQ(DeviceHandleMsgData(h, b, 3), 0);
  Pump();
  EXPECT_EQ(Events(), kGetDone + " 0, " + kStart + " 911");
}

TEST_F(Toolkit, RefusalsReachTheMm1Layer) {
  auto* r = static_cast<TkGetRequest*>(MMS_MemMgr_Callocate(1, sizeof(TkGetRequest)));
  *r = TkGetRequest{&cell_, nullptr, &owner_.base};
  MMS_POST_EVENT(ETSN_MM1UPMmsGet, 0, reinterpret_cast<DalValue>(r), nullptr);
  Pump();
  MMS_MemMgr_Deallocate(r);
  EXPECT_EQ(Events(), kGetDone + " 16");
  EXPECT_EQ(ptkSessionObjects->first, nullptr) << "no record remains";
  // A cancel that finds no record.
  g_events.clear();
  auto* c = static_cast<TkCancelRequest*>(MMS_MemMgr_Callocate(1, sizeof(TkCancelRequest)));
  *c = TkCancelRequest{4711, &owner_.base};
  MMS_POST_EVENT(ETSN_MM1UPMmsPostCancel, 0, reinterpret_cast<DalValue>(c), nullptr);
  Pump();
  EXPECT_EQ(Events(), std::to_string(ETSN_MM1MmsPostCancelDone) + " 506");
}

TEST_F(Toolkit, APostTakenCompletesAtOnceAndBodyRequestsAreAnswered) {
  auto* r = static_cast<TkPostStartRequest*>(MMS_MemMgr_Callocate(1, sizeof(TkPostStartRequest)));
  *r = TkPostStartRequest{&cell_, "http://mmsc.invalid/", "application/vnd.wap.mms-message", 2800, &owner_.base};
  EXPECT_EQ(TKInterface_EvtHandler(ETSN_MM1UPMmsPostStart, 0, reinterpret_cast<DalValue>(r), nullptr), 0);
  EXPECT_EQ(Events(), std::to_string(ETSN_MM1UpMmsPostStartDone) + " 0") << "called, not posted";
  MMS_MemMgr_Deallocate(r);
  EXPECT_EQ(M4_MmsRequestPostData(cell_, nullptr, 0, 0), 2800u);
  uint8_t buffer[1400];
  EXPECT_EQ(DeviceRequestPostData(cell_, buffer, sizeof(buffer), 0), 10u);
  EXPECT_EQ(g_bodyWritten, 10u);
  // A second post while the token is awaited is refused.
  uint32_t other = 0;
  EXPECT_EQ(DevicePostRequest(&other, "http://mmsc.invalid/", "x", 1), EBadArgument);
}

TEST_F(Toolkit, PushesGoToTheMm1Layer) {
  EXPECT_EQ(M4_MmsHandlePushMsg(nullptr, 0), 0);
  const uint8_t pdu[4] = {0x8C, 0x82, 0x98, 0x00};
  EXPECT_EQ(MmsHandlePushMsg(pdu, 4), 1);
  Pump();
  EXPECT_EQ(Events(), "MM1 " + std::to_string(ETSN_MM1HandlePushMsg) + " 4");
}

uint32_t g_stored = 0;
int g_recovering = 0;
int g_full_notices = 0;

TEST_F(Toolkit, PushesAreDroppedWhileTheStoreIsFullOrTheModuleRecovers) {
  MmsPushChecks checks;
  checks.NumberOfMessages = [] { return g_stored; };
  checks.StoreFull = [] { ++g_full_notices; };
  mms_InstallPushChecks(checks);
  MmsMemoryChecks memory;
  memory.MemoryRecovered = [] { return g_recovering; };
  mms_InstallMemoryChecks(memory);
  const uint8_t pdu[4] = {0x8C, 0x82, 0x98, 0x00};
  struct Case {
    uint32_t stored;
    int recovering;
    int taken;
    int notices;
  };
  // The count's low 16 bits are compared.
  const Case cases[] = {{149, 0, 1, 0}, {150, 0, 0, 1}, {400, 0, 0, 1}, {0x10000 + 3, 0, 1, 0}, {3, 1, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    g_events.clear();
    g_stored = k.stored;
    g_recovering = k.recovering;
    g_full_notices = 0;
    EXPECT_EQ(MmsHandlePushMsg(pdu, 4), k.taken);
    Pump();
    EXPECT_EQ(g_events.size(), static_cast<size_t>(k.taken));
    EXPECT_EQ(g_full_notices, k.notices);
  }
  mms_InstallPushChecks(MmsPushChecks{});
  mms_InstallMemoryChecks(MmsMemoryChecks{});
}

TEST(TransportAdapter, StatusTranslations) {
  const std::pair<int32_t, uint32_t> http[] = {
      {203, 0}, {205, 20}, {404, 911}, {402, 908}, {418, 20}, {506, 506}, {301, 911}, {417, 1013},
      {500, 910}, {503, 1016}, {507, 20}, {0, 0}, {101, 1}, {-501, 901}, {-503, 904}, {-7, 20},
  };
  for (const auto& [s, e] : http) EXPECT_EQ(TranslateHTTPErrorCode(s), e) << s;
  // A start report with -501 read as unsigned 16-bit: 20; an end with -501: 901.
  EXPECT_EQ(TranslateHTTPErrorCode(static_cast<uint16_t>(-501)), 20u);
  EXPECT_EQ(TranslateHTTPErrorCode(static_cast<int16_t>(-501)), 901u);
}

TEST(TransportAdapter, TextBreaks) {
  const uint16_t nbsp[] = {'a', 0x00A0, 'b', 'c'};
  EXPECT_EQ(DeviceFindNextCharacterBreak(nbsp, 4, 0), 3);
  EXPECT_EQ(DeviceFindNextCharacterBreak(nbsp, 4, 4), -1);
  const uint16_t words[] = {'a', 'b', ' ', 'c', 'd'};
  EXPECT_EQ(DeviceFindNextWordBreak(words, 5, 0), 2);
  EXPECT_EQ(DeviceFindPrevWordBreak(words, 5, 4), 2);
  EXPECT_EQ(DeviceFindPrevWordBreak(words, 5, 1), -1);
  EXPECT_EQ(DeviceFindPrevCharacterBreak(words, 5, 3), -1);
}

}  // namespace
