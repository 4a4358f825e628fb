// Discovery and registration under the encrypted key exchange against the
// call-server simulator on loopback: the simulator's side of the exchange
// (Erlang's crypto) and the handset's agree on the session, so the
// confirm's integrity value is accepted, the handset's RegistrationRequest
// is signed, and the signed RegistrationConfirm passes the check.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "libmerrow/h323/ras/ras_gcf.h"
#include "libmerrow/h323/ras/ras_integrity.h"
#include "libmerrow/h323/ras/ras_messages.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"
#include "tests/support/sim_process.h"

namespace {

using merrow_test::Logged;

using handset_testing::SimProcess;

class RasEkeSim : public ras_test::RasLoopback {
 protected:
  // The handset's RAS socket towards the simulator.
  void Point(int port) {
    ASSERT_EQ(mHAL_ras_setCurrentGkAddress(ras_test::kLoopback, static_cast<uint16_t>(port)), 0);
    ASSERT_EQ(mHAL_RAS_setupGKTransport(), 0);
  }
};

TEST_F(RasEkeSim, RegistersWithTheKeyExchange) {
  SimProcess sim(root_.path(),
                "{gcf, [{password, \"s3cret\"}, {algorithm, 3}, {auth_mode, {keyExch, 3}}]}.\n");
  ASSERT_GT(sim.ras(), 0) << sim.log();
  Point(sim.ras());
  ASSERT_EQ(mHAL_RAS_Request(&g_ras_context, EM_RAS_STIM_GRQ_REQ, &g_ras_term_info), 0u);
  // The confirm: the session made and its integrity value accepted; the
  // RegistrationRequest follows.
  EXPECT_EQ(HandsetReceive(), 0u) << sim.log();
  ASSERT_NE(m_pCurSession, nullptr) << sim.log();
  EXPECT_EQ(m_pCurSession->SessionType(), ICryptoSession::kEkeSession);
  EXPECT_TRUE(Logged("mHAL_RAS_processGCF: DH EKE (Type 3) will be used for encryption"));
  EXPECT_FALSE(Logged("mHAL_RAS_processGCF: Unable to authenticate GCF. Retry registration"));
  // The signed confirm passes the check and reaches its handler.
  merrow_test::ClearSyslogLines();
  EXPECT_EQ(HandsetReceive(), 0u) << sim.log();
  EXPECT_TRUE(Logged("mHAL_RAS_Receive: Received EM_RAS_IND_RCF_RCVD")) << sim.log();
  EXPECT_FALSE(Logged("mHAL_RAS_Receive: IncomingMsg Validation failed"));
  const std::string log = sim.log();
  EXPECT_NE(log.find("ras send rcf"), std::string::npos) << log;
  EXPECT_NE(log.find("ras icv rrq ok"), std::string::npos) << log;

  // A second opinion on the RegistrationRequest's value: OpenSSL's HMAC
  // over the received octets with the value zeroed, under the simulator's
  // key.
  std::string key, rrqHex, last;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("ras eke auth=");
    if (at != std::string::npos) key = line.substr(at + 13, line.find(' ', at + 13) - at - 13);
    at = line.find("ras recv from=");
    if (at != std::string::npos) last = line.substr(line.find("octets=") + 7);
    if (line.find("ras request rrq") != std::string::npos && rrqHex.empty()) rrqHex = last;
  }
  ASSERT_EQ(key.size(), 40u) << log;
  ASSERT_FALSE(rrqHex.empty()) << log;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < rrqHex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(rrqHex.substr(i, 2), nullptr, 16)));
  ras_test::Decoded rrq;
  ASSERT_TRUE(ras_test::DecodeRas(bytes, &rrq));
  const EmClearToken& token = rrq.value->u.registrationRequest.tokens.value[0];
  std::vector<uint8_t> icv;
  for (uint32_t i = 0; i < token.profileInfo.count; ++i) {
    const EmProfileElement& e = token.profileInfo.value[i];
    if (e.elementID == kRasElementICV)
      icv.assign(e.element.u.octets.value, e.element.u.octets.value + e.element.u.octets.length);
  }
  ASSERT_EQ(icv.size(), static_cast<size_t>(kRasIcvLength));
  auto where = std::search(bytes.begin(), bytes.end(), icv.begin(), icv.end());
  ASSERT_NE(where, bytes.end());
  std::fill(where, where + kRasIcvLength, 0);
  const std::string file = root_.path() + "/rrq.bin";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  const auto r = handset_testing::RunProgram(
      {"openssl", "dgst", "-sha1", "-mac", "HMAC", "-macopt", "hexkey:" + key, file},
      root_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  char expected[2 * kRasIcvLength + 1];
  for (int i = 0; i < kRasIcvLength; ++i) std::snprintf(expected + 2 * i, 3, "%02x", icv[i]);
  EXPECT_NE(r.out.find(std::string("= ") + expected), std::string::npos) << r.out;
}

TEST_F(RasEkeSim, TamperedConfirmIsDroppedWithASecurityAlert) {
  SimProcess sim(root_.path(),
                "{gcf, [{password, \"s3cret\"}, {algorithm, 3}, {auth_mode, {keyExch, 3}}]}.\n"
                "{rcf, [{icv, wrong}]}.\n");
  ASSERT_GT(sim.ras(), 0) << sim.log();
  Point(sim.ras());
  ASSERT_EQ(mHAL_RAS_Request(&g_ras_context, EM_RAS_STIM_GRQ_REQ, &g_ras_term_info), 0u);
  EXPECT_EQ(HandsetReceive(), 0u) << sim.log();
  merrow_test::ClearSyslogLines();
  EXPECT_NE(HandsetReceive(), 0u) << sim.log();
  EXPECT_TRUE(Logged(
      "mHAL_RAS_IncomingMsg_Validate: Security Alert - RASIncomingMsg AuthenticateICV failed"));
  EXPECT_TRUE(Logged("mHAL_RAS_Receive: IncomingMsg Validation failed"));
  EXPECT_FALSE(Logged("mHAL_RAS_Receive: Received EM_RAS_IND_RCF_RCVD"));
  // The request is still pending: its retransmission follows as usual.
  EXPECT_TRUE(mHAL_ras_TimerRunning(&g_ras_term_info));
  mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
}

}  // namespace
