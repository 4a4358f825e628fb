// A RAS side on loopback for the tests: the RAS layer started, the endpoint
// record filled as the endpoint start-up fills it (127.0.0.1, extension
// 4711), the gatekeeper lists built from one configured call server, and a
// UDP peer on a free port that plays the gatekeeper. The select loop is
// played by CountDown, which counts the RAS timer slot down as the idle
// 10 ms waits do.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1_svcs.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/gk/gk_lists.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/h323/ras/ras_wait.h"
#include "libmerrow/h323/ras/ras_dispatch.h"
#include "libmerrow/security/crypto_session.h"
#include "libmerrow/security/dh_key.h"
#include "platform/asn1/per.h"
#include "platform/board/clock.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace ras_test {

inline const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// A decoded RAS message of the peer, in an arena of its own.
struct Decoded {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> storage;
  plat::asn1::Arena arena{size_t{8} << 20};
  EmRasMessage* value = nullptr;
};

inline bool DecodeRas(const std::vector<uint8_t>& bytes, Decoded* out) {
  const plat::asn1::Type& pdu = *em_h225.pdus[EM_RasMessage_PDU];
  out->bytes = bytes;
  out->storage.assign(pdu.size / 8 + 2, 0);
  size_t consumed = 0;
  if (plat::asn1::Decode(pdu, bytes.data(), bytes.size(), out->storage.data(), &out->arena,
                         &consumed) != plat::asn1::kOk)
    return false;
  out->value = reinterpret_cast<EmRasMessage*>(out->storage.data());
  return true;
}

inline std::vector<uint8_t> EncodeRas(const EmRasMessage& value) {
  std::vector<uint8_t> out;
  EXPECT_EQ(plat::asn1::Encode(*em_h225.pdus[EM_RasMessage_PDU], &value, &out), plat::asn1::kOk);
  return out;
}

class RasLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    mHAL_ras_ResetWaitMMI();
    ASSERT_EQ(mMSG_MakeQue(), 0);
    merrow_test::ResetH323Items();
    merrow_test::ClearNeighbourCalls();
    // A port of the system's, so that tests running side by side never
    // share one of the ten drawn ports.
    merrow_test::SetH323Value(10, static_cast<uint32_t>(merrow_test::FreePort(SOCK_DGRAM)));
    merrow_test::SetH323Value(4, kLoopback);
    mHAL_Init();
    peer_ = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(peer_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = kLoopback;
    ASSERT_EQ(bind(peer_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    ASSERT_EQ(getsockname(peer_, reinterpret_cast<sockaddr*>(&a), &n), 0);
    peerPort_ = ntohs(a.sin_port);

    ASSERT_EQ(mHAL_h323_Initialize(), 0);
    FillEndpoint("4711", "s3cret");
    H323CfgDBInfo_tag cfg{};
    std::snprintf(cfg.H323_CallSrvInfo_DB.callSrvIP[0], kHalTextSize, "127.0.0.1");
    cfg.H323_CallSrvInfo_DB.callSrvPort = peerPort_;
    ASSERT_EQ(mHAL_h323_PrepareGkList(&cfg), 0);
    ASSERT_EQ(mHAL_RAS_setupGKTransport(), 0);
    ASSERT_GE(g_ras_term_info.rasSocket, 0);
    // The handset's end: the peer answers there.
    n = sizeof handset_;
    ASSERT_EQ(getsockname(g_ras_term_info.rasSocket, reinterpret_cast<sockaddr*>(&handset_), &n), 0);
  }

  void TearDown() override {
    // A wait for the user or a background registration a case left behind.
    mHAL_ras_Stop_waitRegExpireTask();
    mHAL_ras_ResetWaitMMI();
    mHAL_ras_func_stop_timer(&g_ras_term_info);
    if (g_ras_term_info.rasSocket >= 0) close(g_ras_term_info.rasSocket);
    g_ras_term_info.rasSocket = -1;
    delete g_ras_term_info.m_DHLocalKey;
    g_ras_term_info.m_DHLocalKey = nullptr;
    delete m_pCurSession;
    H225Q931CallControl::setCryptoSession(nullptr);
    H245CallControl::setCryptoSession(nullptr);
    m_pCurSession = nullptr;
    mHAL_h323_Terminate();
    mHAL_ras_FreeEndpointStrings(&g_ras_term_info);
    if (peer_ >= 0) close(peer_);
    mMSG_DeleteQue();
  }

  // What the endpoint start-up puts into the record.
  void FillEndpoint(const char* extension, const char* password) {
    _RASEndpointInfo& info = g_ras_term_info;
    info.localAddress = kLoopback;
    for (EmTransportAddress* t : {&info.callSignalAddress, &info.rasAddress}) {
      t->choice = EmipAddress_chosen;
      t->u.ipAddress.ip.length = 4;
      std::memcpy(t->u.ipAddress.ip.value, &kLoopback, 4);
    }
    info.callSignalAddress.u.ipAddress.port = 1720;
    info.rasAddressSaved = info.rasAddress;
    mHAL_ras_pickLocalRASport();
    info.protocolIdentifier = *H225_V2_OIDPtr;
    info.terminalType.bit_mask = Emterminal_present;
    info.vendor.vendor.t35CountryCode = 181;
    info.vendor.bit_mask = EmproductId_present | EmversionId_present;
    std::memcpy(info.productId, "IP_Phone", 9);
    info.vendor.productId = {9, info.productId};
    std::snprintf(reinterpret_cast<char*>(info.versionId), sizeof info.versionId, "1.0");
    info.vendor.versionId = {static_cast<uint32_t>(sizeof info.versionId), info.versionId};
    std::snprintf(info.extension, sizeof info.extension, "%s", extension);
    std::snprintf(info.password, sizeof info.password, "%s", password);
    info.terminalAlias.choice = EmdialledDigits_chosen;
    std::snprintf(info.terminalAlias.u.dialledDigits, sizeof info.terminalAlias.u.dialledDigits,
                  "%s", extension);
    delete info.m_DHLocalKey;
    info.m_DHLocalKey = new DHLocalKey;
  }

  // The next datagram the peer receives within `ms`; false when none came.
  bool PeerReceive(std::vector<uint8_t>* out, int ms = 2000) {
    pollfd p{peer_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    uint8_t buf[2048];
    const ssize_t n = recv(peer_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    out->assign(buf, buf + n);
    return true;
  }

  void PeerSend(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(sendto(peer_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&handset_),
                     sizeof handset_),
              static_cast<ssize_t>(bytes.size()));
  }

  // The handset's select loop reading one RAS datagram.
  uint32_t HandsetReceive() {
    pollfd p{g_ras_term_info.rasSocket, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 2000), 1);
    char buf[2048];
    const ssize_t n = recv(g_ras_term_info.rasSocket, buf, sizeof buf, 0);
    EXPECT_GT(n, 0);
    return mHAL_RAS_Receive(&g_ras_context, &g_ras_term_info, buf, static_cast<int>(n));
  }

  // Idle 10 ms waits until the slot runs out once; false when it was idle.
  bool CountDown() {
    if (!mHAL_ras_TimerRunning(&g_ras_term_info)) return false;
    while (mHAL_ras_TimerRunning(&g_ras_term_info)) {
      g_ras_term_info.rasTimerMs -= 10;
      if (g_ras_term_info.rasTimerMs < 1) {
        mHAL_ras_timeout(&g_ras_context, &g_ras_term_info);
        return true;
      }
    }
    return true;
  }

  // The queues and files of the test live under a root folder of its own.
  merrow_test::TempRoot root_;
  int peer_ = -1;
  uint16_t peerPort_ = 0;
  sockaddr_in handset_{};
};

// Steps the board's virtual clock from a thread of its own while a handler
// waits on it.
class ClockStepper {
 public:
  ClockStepper() {
    plat::board::Clock::SetVirtual(true);
    thread_ = std::thread([this] {
      while (!stop_) {
        plat::board::Clock::Advance(50 * plat::board::kMillis);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~ClockStepper() {
    stop_ = true;
    thread_.join();
    plat::board::Clock::SetVirtual(false);
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace ras_test
