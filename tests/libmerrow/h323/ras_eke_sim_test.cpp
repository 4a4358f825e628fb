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

#include <chrono>
#include <fstream>
#include <sstream>

#include "libmerrow/h323/ras_gcf.h"
#include "libmerrow/h323/ras_integrity.h"
#include "tests/libmerrow/h323/ras_fixture.h"
#include "tests/support/spawn.h"

namespace {

bool Logged(const std::string& text) {
  for (const std::string& l : merrow_test::SyslogLines()) {
    const size_t at = l.find(": ");
    if (at != std::string::npos && l.substr(at + 2) == text) return true;
  }
  return false;
}

class Simulator {
 public:
  Simulator(const std::string& dir, const std::string& scenario) {
    std::ofstream(dir + "/scenario") << scenario;
    std::vector<std::string> args = {CALL_SERVER_SIM_BIN, "--ras-port", "0", "--sig-port", "0",
                                     "--ready", dir + "/ready", "--log", dir + "/sim.log",
                                     "--lifetime", "60", "--scenario", dir + "/scenario"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir + "/stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir + "/stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    log_ = dir + "/sim.log";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
      std::istringstream in(handset_testing::ReadWholeFile(dir + "/ready"));
      std::string word;
      int ras = 0;
      if (in >> word >> ras && ras > 0) {
        ras_ = ras;
        break;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Simulator() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int ras() const { return ras_; }
  std::string log() const { return handset_testing::ReadWholeFile(log_); }

 private:
  pid_t pid_ = -1;
  int ras_ = 0;
  std::string log_;
};

class RasEkeSim : public ras_test::RasLoopback {
 protected:
  // The handset's RAS socket towards the simulator.
  void Point(int port) {
    ASSERT_EQ(mHAL_ras_setCurrentGkAddress(ras_test::kLoopback, static_cast<uint16_t>(port)), 0);
    ASSERT_EQ(mHAL_RAS_setupGKTransport(), 0);
  }
};

TEST_F(RasEkeSim, RegistersWithTheKeyExchange) {
  Simulator sim(root_.path(),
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
}

}  // namespace
