// The gatekeeper lists: built from the configured call servers, replaced by
// the alternates a server reports (bounded), the moves that unmark
// everything when they fail, the primary server search timer and the
// restart after endless discovery time-outs.
#include "libmerrow/h323/gk/gk_lists.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

// Opens the H.323 stack for each test, builds the gatekeeper lists from a configuration record,
// and then replaces, moves or resets them as a server's reports and failures would. Prepare stands
// for the configured servers and Alternates for what a server reports. Results are read from
// m_pGKAgentCurrent, from the list size and from the address in use in g_ras_term_info. The stack
// has to be opened before the lists are built, and a second build needs it closed and opened
// again.
class GkLists : public ::testing::Test {
 protected:
  void SetUp() override {
    merrow_test::ResetH323Items();
    merrow_test::ClearNeighbourCalls();
    merrow_test::SetOffHook(0);
    ASSERT_EQ(mHAL_h323_Initialize(), 0);
    // Set before the lists are built, because the entries take their local address from here; two
    // tests below check the copy.
    g_ras_term_info.localAddress = inet_addr("192.168.1.50");
  }
  void TearDown() override {
    mHAL_h323_Terminate();
    merrow_test::SetOffHook(0);
  }

  // Text i goes into slot i, so an empty text leaves an unused slot in its place. There must be no
  // more texts than callSrvIP has slots. Returns what PrepareGkList returns: 0, or -1 when no
  // address is usable.
  int Prepare(const std::vector<std::string>& texts, uint16_t port = 1719) {
    H323CfgDBInfo_tag cfg{};
    for (size_t i = 0; i < texts.size(); ++i)
      std::snprintf(cfg.H323_CallSrvInfo_DB.callSrvIP[i], kHalTextSize, "%s", texts[i].c_str());
    cfg.H323_CallSrvInfo_DB.callSrvPort = port;
    return mHAL_h323_PrepareGkList(&cfg);
  }

  static std::vector<EmAlternateGK> Alternates(int n) {
    std::vector<EmAlternateGK> list(n);
    for (int i = 0; i < n; ++i) {
      EmAlternateGK& a = list[i];
      a.rasAddress.choice = EmipAddress_chosen;
      a.rasAddress.u.ipAddress.ip.length = 4;
      const uint32_t ip = htonl(0x0A140000u + static_cast<uint32_t>(i) + 1);
      std::memcpy(a.rasAddress.u.ipAddress.ip.value, &ip, 4);
      a.rasAddress.u.ipAddress.port = 1719;
    }
    return list;
  }
};

TEST_F(GkLists, ConfiguredEntriesAndTheirFormatErrors) {
  // Two of the five slots make servers. The empty one, the broadcast address and the text that is
  // no address are left out without failing the whole build.
  ASSERT_EQ(Prepare({"10.0.0.1", "", "10.0.0.3", "255.255.255.255", "not.an.address"}), 0);
  EXPECT_EQ(m_pGKAgentCurrent->m_nServerCount, 2);
  EXPECT_TRUE(m_pGKAgentCurrent->GetServer(1).m_gkid == GKID(static_cast<uint16_t>(2)));
  EXPECT_EQ(m_pGKAgentCurrent->GetServer(0).m_addresses[0].m_localAddress,
            inet_addr("192.168.1.50"));
  EXPECT_EQ(g_ras_term_info.gkAddress, inet_addr("10.0.0.1"));
  EXPECT_EQ(g_ras_term_info.gkPort, 1719);
  bool located = false;
  for (const std::string& line : merrow_test::SyslogLines())
    located |= line.find("mHAL_h323_PrepareGkList: Could not locate 255.255.255.255") != std::string::npos;
  EXPECT_TRUE(located);
}

TEST_F(GkLists, NoUsableAddressFails) {
  EXPECT_EQ(Prepare({"", "255.255.255.255"}), -1);
}

TEST_F(GkLists, ReportedAlternatesAreBoundedAndKeepTheAddressInUse) {
  ASSERT_EQ(Prepare({"10.0.0.1"}), 0);
  std::vector<EmAlternateGK> list = Alternates(35);
  // The sequence points into the vector, so the vector has to stay alive and unchanged in size
  // while the sequence is used.
  EmSeqOfAlternateGK seq{static_cast<uint32_t>(list.size()), list.data()};
  mHAL_h323_ReceivedGatekeeperList_ras(&seq);
  // 29 alternates and the address in use, all under the current server's
  // identifier.
  EXPECT_EQ(m_pGKAgentCurrent->m_nServerCount, 1);
  // The bound of 30 counts the address in use: of the 35 alternates the first 29 are kept. Index
  // 28 below is therefore the last alternate, 10.20.0.29.
  EXPECT_EQ(mHAL_h323_getGKListSize(), 30);
  GKAddress* current = nullptr;
  ASSERT_EQ(m_pGKAgentCurrent->GetCurrentAddress(&current), 0);
  EXPECT_EQ(current->m_ip, inet_addr("10.0.0.1"));
  EXPECT_EQ(m_pGKAgentCurrent->GetServer(0).m_addresses[28].m_ip, inet_addr("10.20.0.29"));
  EXPECT_EQ(m_pGKAgentCurrent->GetServer(0).m_addresses[0].m_localAddress,
            inet_addr("192.168.1.50"));
}

TEST_F(GkLists, AlternatesWithTheirOwnIdentifiersMakeServers) {
  ASSERT_EQ(Prepare({"10.0.0.1"}), 0);
  std::vector<EmAlternateGK> list = Alternates(3);
  // Not terminated; the length of 1 given with it below is what bounds the identifier.
  char16_t id[] = {u'B'};
  list[1].bit_mask = EmAlternateGK_gatekeeperIdentifier_present;
  list[1].gatekeeperIdentifier = {1, id};
  // The address in use is among them: it stays current.
  const uint32_t inUse = inet_addr("10.0.0.1");
  std::memcpy(list[2].rasAddress.u.ipAddress.ip.value, &inUse, 4);
  EmSeqOfAlternateGK seq{3, list.data()};
  mHAL_h323_ReceivedGatekeeperList_ras(&seq);
  // The alternate with identifier B makes a second server, while the two without one stay under
  // the current server. The size is 3 and not 4, because the address in use was among the
  // alternates and is not added again.
  EXPECT_EQ(m_pGKAgentCurrent->m_nServerCount, 2);
  EXPECT_EQ(mHAL_h323_getGKListSize(), 3);
  GKAddress* current = nullptr;
  ASSERT_EQ(m_pGKAgentCurrent->GetCurrentAddress(&current), 0);
  EXPECT_EQ(current->m_ip, inUse);
}

// A report without alternates must not wipe the configured list. Both entry points are tried, with
// a count of 0 and a null pointer.
TEST_F(GkLists, EmptyAlternateListChangesNothing) {
  ASSERT_EQ(Prepare({"10.0.0.1", "10.0.0.2"}), 0);
  EmSeqOfAlternateGK seq{0, nullptr};
  mHAL_h323_ReceivedGatekeeperList_ras(&seq);
  EXPECT_EQ(m_pGKAgentCurrent->m_nServerCount, 2);
  mHAL_h323_ReceivedGatekeeperList_h225(0, nullptr);
  EXPECT_EQ(mHAL_h323_getGKListSize(), 2);
}

TEST_F(GkLists, SignallingAlternatesAreBoundedToo) {
  ASSERT_EQ(Prepare({"10.0.0.1"}), 0);
  std::vector<H225eAlternateGK> list(40);
  for (size_t i = 0; i < list.size(); ++i) {
    list[i].rasAddress.choice = H225eip4Address_chosen;
    list[i].rasAddress.u.ip4Address.ip.length = 4;
    const uint32_t ip = htonl(0x0A1E0000u + static_cast<uint32_t>(i) + 1);
    std::memcpy(list[i].rasAddress.u.ip4Address.ip.value, &ip, 4);
    list[i].rasAddress.u.ip4Address.port = 1719;
  }
  mHAL_h323_ReceivedGatekeeperList_h225(static_cast<uint32_t>(list.size()), list.data());
  EXPECT_EQ(mHAL_h323_getGKListSize(), 30);
}

TEST_F(GkLists, DiscoveryTimeOutLimitFollowsTheListSize) {
  // Three addresses give a limit of 40 time-outs and 25 give 50. Both rows fit twice the number of
  // addresses with a floor of 40.
  struct Case {
    int addresses;
    int limit;
  };
  for (const Case& c : {Case{3, 40}, Case{25, 50}}) {
    SCOPED_TRACE(c.addresses);
    // The configured list is built once per opening of the stack.
    mHAL_h323_Terminate();
    ASSERT_EQ(mHAL_h323_Initialize(), 0);
    std::vector<std::string> texts;
    for (int i = 0; i < c.addresses; ++i) texts.push_back("10.1.0." + std::to_string(i + 1));
    ASSERT_EQ(Prepare(texts), 0);
    merrow_test::ClearNeighbourCalls();
    mHAL_h323_isUDTimerExpired(c.limit - 1);
    EXPECT_EQ(merrow_test::RestartCalls(), 0);
    // With the handset off hook the limit is reached but the restart is held back. The same count
    // restarts once the handset is on hook again.
    merrow_test::SetOffHook(1);
    mHAL_h323_isUDTimerExpired(c.limit);
    EXPECT_EQ(merrow_test::RestartCalls(), 0);
    merrow_test::SetOffHook(0);
    mHAL_h323_isUDTimerExpired(c.limit);
    EXPECT_EQ(merrow_test::RestartCalls(), 1);
  }
}

TEST_F(GkLists, FailedMoveUnmarksEverything) {
  ASSERT_EQ(Prepare({"10.0.0.1", "10.0.0.2"}), 0);
  // This mark makes the first move fail. The failure clears it and leaves the index at 0, which is
  // why the same call succeeds the second time.
  m_pGKAgentCurrent->GetServer(1).m_bNaptInEffect = 1;
  EXPECT_FALSE(mHAL_h323_MoveToNextServer());
  EXPECT_EQ(m_pGKAgentCurrent->m_nCurrentServerIndex, 0);
  EXPECT_FALSE(m_pGKAgentCurrent->GetServer(1).IsMarked());
  EXPECT_TRUE(mHAL_h323_MoveToNextServer());
  EXPECT_EQ(m_pGKAgentCurrent->m_nCurrentServerIndex, 1);
  EXPECT_TRUE(mHAL_h323_MoveToPrimaryServer());
  EXPECT_EQ(m_pGKAgentCurrent->m_nCurrentServerIndex, 0);
}

TEST_F(GkLists, LogoffGoesBackToTheConfiguredList) {
  ASSERT_EQ(Prepare({"10.0.0.1"}), 0);
  // The saved port and the port in use are made different, so that the last check shows the saved
  // one being copied back.
  g_ras_term_info.rasAddressSaved.u.ipAddress.port = 49301;
  g_ras_term_info.rasAddress.u.ipAddress.port = 1;
  std::vector<EmAlternateGK> list = Alternates(2);
  EmSeqOfAlternateGK seq{2, list.data()};
  mHAL_h323_ReceivedGatekeeperList_ras(&seq);
  EXPECT_EQ(mHAL_h323_getGKListSize(), 3);
  mHAL_ras_setCurrentGkAddress(inet_addr("10.20.0.1"), 1719);
  mHAL_ras_clearRegistrationData();
  EXPECT_EQ(mHAL_h323_getGKListSize(), 1);
  EXPECT_EQ(g_ras_term_info.gkAddress, inet_addr("10.0.0.1"));
  EXPECT_EQ(g_ras_term_info.rasAddress.u.ipAddress.port, 49301);
}

// "hal_show_gklist" runs on the debug shell's thread while h323Main
// replaces, moves, resets and rebuilds the lists: each showing reads them
// under their lock (a race or a freed list fails the sanitized runs).
TEST_F(GkLists, ShownWhileTheListsChange) {
  ASSERT_EQ(Prepare({"10.0.0.1", "10.0.0.2"}), 0);
  std::vector<EmAlternateGK> list = Alternates(6);
  EmSeqOfAlternateGK seq{static_cast<uint32_t>(list.size()), list.data()};
  std::atomic<bool> stop{false};
  std::atomic<int> shown{0};
  std::thread shell([&] {
    while (!stop) {
      mHAL_h323_showGKList();
      EXPECT_GE(mHAL_h323_getGKListSize(), 0);
      // Every showing writes lines; without this they would pile up for as long as the loop runs.
      merrow_test::ClearSyslogLines();
      ++shown;
    }
  });
  // Goes on until both conditions are met: 300 rounds made and 20 showings done. A shell thread
  // that starts late therefore still overlaps with the changes.
  for (int i = 0; i < 300 || shown < 20; ++i) {
    mHAL_h323_ReceivedGatekeeperList_ras(&seq);
    mHAL_h323_MoveToNextAddress(false, false);
    mHAL_h323_MoveToNextServer();
    mHAL_h323_ResetIdle();
    mHAL_h323_UserLogoff();
    if (i % 50 == 0) {
      mHAL_h323_Terminate();
      if (mHAL_h323_Initialize() != 0 || Prepare({"10.0.0.1", "10.0.0.2"}) != 0) {
        // Not an ASSERT, which would return while the shell thread is joinable and so end the
        // process. The break leads to the stop and the join below.
        ADD_FAILURE() << "the lists were not built again";
        break;
      }
    }
  }
  stop = true;
  shell.join();
  // Each full round ends with a logoff or a rebuild, and both leave the two configured servers.
  EXPECT_EQ(mHAL_h323_getGKListSize(), 2);
}

TEST_F(GkLists, PrimaryServerSearchTimer) {
  EXPECT_FALSE(mHAL_h323_IsPrimaryServerSearchTimerStarted());
  EXPECT_FALSE(mHAL_h323_IsPrimaryServerSearchTimerExpired());
  m_nPSST = 3600;
  mHAL_h323_StartPrimaryServerSearchTimer(false);
  EXPECT_TRUE(mHAL_h323_IsPrimaryServerSearchTimerStarted());
  EXPECT_FALSE(mHAL_h323_IsPrimaryServerSearchTimerExpired());
  // The start now lies 10 seconds ahead of the clock, so the elapsed time is negative. That has to
  // count as expired, or the search would wait for the clock to catch up.
  m_nPSSTStartTime += 10;  // the clock went back
  EXPECT_TRUE(mHAL_h323_IsPrimaryServerSearchTimerExpired());
  // A period of 0 expires as soon as the timer is started, whereas a timer that was never started
  // does not count as expired, as the first checks show.
  m_nPSST = 0;
  mHAL_h323_StartPrimaryServerSearchTimer(true);
  EXPECT_TRUE(mHAL_h323_IsPrimaryServerSearchTimerExpired());
  mHAL_h323_StopPrimaryServerSearchTimer();
  EXPECT_FALSE(mHAL_h323_IsPrimaryServerSearchTimerStarted());
}

}  // namespace
