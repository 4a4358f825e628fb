// The gatekeeper agent: identifiers, addresses, server lists and the moves
// between addresses and servers, with the marks that stop them.
#include "libmerrow/h323/ras/gk_agent.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The IP comes from inet_addr, so it is in network byte order, while the port is stored as given.
// Tests that check m_ip compare it with another inet_addr result, so the host's byte order doesn't
// matter.
GKAddress Addr(const char* dotted, uint16_t port) {
  GKAddress a;
  std::snprintf(a.m_text, sizeof a.m_text, "%s", dotted);
  a.m_ip = inet_addr(dotted);
  a.m_port = port;
  return a;
}

std::unique_ptr<GKAgent> Configured(std::initializer_list<int> rows) {
  alternateSrv table[kGkAlternateRows] = {};
  for (int r : rows) {
    const std::string ip = "10.0.0." + std::to_string(r + 1);
    table[r].address = inet_addr(ip.c_str());
    table[r].port = 1719;
  }
  auto agent = std::make_unique<GKAgent>();
  agent->InitToUserAddresses(table);
  return agent;
}

TEST(GkId, TextAndComparison) {
  GKID empty;
  EXPECT_STREQ(empty.String(), "");
  GKID zero(static_cast<uint16_t>(0));
  // Each character is written as its decimal value plus a space, so an identifier holding the one
  // character 0 still differs from an empty one.
  EXPECT_STREQ(zero.String(), "0 ");
  char16_t ab[] = {u'A', u'B'};
  EmGatekeeperIdentifier id{2, ab};
  GKID named(id);
  EXPECT_STREQ(named.String(), "65 66 ");
  EXPECT_TRUE(GKID() == GKID());
  EXPECT_FALSE(named == zero);
  GKID copy;
  copy = named;
  // Self-assignment must keep the characters; the comparison below would fail if the old value
  // were dropped before the copy.
  copy = copy;
  EXPECT_TRUE(copy == named);
}

TEST(GkId, ReceivedIdentifierIsBoundedAndItsTextFitsTheBuffer) {
  // 0xFFFF gives the longest text per character: five digits and a space, so 5000 of them would
  // need 30000 characters if the length weren't cut.
  std::u16string chars(5000, u'\xFFFF');
  EmGatekeeperIdentifier id{static_cast<uint32_t>(chars.size()), chars.data()};
  GKID big(id);
  EXPECT_EQ(big.m_length, kGkIdMaxChars);
  const std::string text = big.String();
  // Strictly less, because the terminating zero needs a place in the buffer too.
  EXPECT_LT(text.size(), static_cast<size_t>(kGkIdTextSize));
  EXPECT_EQ(text.substr(0, 6), "65535 ");
}

TEST(GkAddress, EqualityNeedsPortsSameServerDoesNot) {
  GKAddress a = Addr("10.1.1.1", 0);
  GKAddress b = Addr("10.1.1.1", 0);
  // Two addresses without a port are unequal even when everything else matches, so code looking
  // for a known server must use IsSameServerAddress.
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.IsSameServerAddress(b));
  a.m_port = b.m_port = 1719;
  EXPECT_TRUE(a == b);
  b.m_port = 1720;
  EXPECT_TRUE(a != b);
}

TEST(GkAddressList, AddKnownAddressKeepsSlotAndPortRemoveCloses) {
  GKAddressList list;
  ASSERT_TRUE(list.AddAddress(Addr("10.1.1.1", 1719), true));
  ASSERT_TRUE(list.AddAddress(Addr("10.1.1.2", 1719), false));
  ASSERT_TRUE(list.AddAddress(Addr("10.1.1.3", 1719), false));
  // The address is recognised by IP alone: slot 1 keeps port 1719, the new port 2000 is dropped,
  // and the flag still makes that slot current.
  GKAddress again = Addr("10.1.1.2", 2000);
  ASSERT_TRUE(list.AddAddress(again, true));
  EXPECT_EQ(list.GetListSize(), 3);
  EXPECT_EQ(list.m_addresses[1].m_port, 1719);
  EXPECT_EQ(list.m_nCurrentAddressIndex, 1);

  // Port 0 still finds the entry. The later address moves down from slot 2 to slot 1, and the slot
  // it leaves is zeroed.
  list.RemoveAddress(Addr("10.1.1.2", 0));
  EXPECT_EQ(list.GetListSize(), 2);
  EXPECT_EQ(list.m_addresses[0].m_ip, inet_addr("10.1.1.1"));
  EXPECT_EQ(list.m_addresses[1].m_ip, inet_addr("10.1.1.3"));
  EXPECT_EQ(list.m_addresses[2].m_ip, 0u);
}

TEST(GkAddressList, ThirtyAddressesAtMost) {
  GKAddressList list;
  for (int i = 0; i < kGkMaxAddresses; ++i) {
    const std::string ip = "10.2.0." + std::to_string(i + 1);
    ASSERT_TRUE(list.AddAddress(Addr(ip.c_str(), 1719), false));
  }
  // A refused address must not become current although the flag asks for it; the index stays at -1
  // because no earlier call set the flag.
  EXPECT_FALSE(list.AddAddress(Addr("10.2.1.1", 1719), true));
  EXPECT_EQ(list.GetListSize(), kGkMaxAddresses);
  EXPECT_EQ(list.m_nCurrentAddressIndex, -1);
}

TEST(GkAgent, ConfiguredRowsBecomeServersWithTheirIndexes) {
  // The identifier is the table row, not the position in the server list: server 1 carries 2 and
  // server 2 carries 5.
  auto agent = Configured({0, 2, 5});
  EXPECT_EQ(agent->m_nServerCount, 3);
  EXPECT_EQ(agent->m_nCurrentServerIndex, 0);
  EXPECT_TRUE(agent->GetServer(0).m_gkid == GKID(static_cast<uint16_t>(0)));
  EXPECT_TRUE(agent->GetServer(1).m_gkid == GKID(static_cast<uint16_t>(2)));
  EXPECT_TRUE(agent->GetServer(2).m_gkid == GKID(static_cast<uint16_t>(5)));
  EXPECT_EQ(agent->GetPrimaryServerIndex(), 0);
  EXPECT_TRUE(agent->IsCurrentServerPrimary());
  EXPECT_EQ(agent->GetAGListSize(), 3);
  GKAddress* current = nullptr;
  ASSERT_EQ(agent->GetCurrentAddress(&current), 0);
  EXPECT_EQ(current->m_ip, inet_addr("10.0.0.1"));
  EXPECT_EQ(current->m_port, 1719);
}

TEST(GkAgent, ThirtyServersAtMost) {
  GKAgent agent;
  // Each identifier is new, so each call asks for another server; the last three go past the limit
  // and must not raise the count.
  for (int i = 0; i < kGkMaxServers + 3; ++i) {
    const std::string ip = "10.3.0." + std::to_string(i + 1);
    agent.AddAddress(Addr(ip.c_str(), 1719), GKID(static_cast<uint16_t>(i)), false);
  }
  EXPECT_EQ(agent.m_nServerCount, kGkMaxServers);
}

TEST(GkAgent, MoveToNextServerStopsOnMarks) {
  auto agent = Configured({0, 1, 2});
  EXPECT_TRUE(agent->MoveToNextServer());
  EXPECT_EQ(agent->m_nCurrentServerIndex, 1);

  agent = Configured({0, 1, 2});
  agent->GetServer(1).m_bNaptInEffect = 1;
  // False doesn't mean that nothing moved: the marked server 1 is passed over and server 2 is
  // current afterwards.
  EXPECT_FALSE(agent->MoveToNextServer());
  EXPECT_EQ(agent->m_nCurrentServerIndex, 2);

  agent = Configured({0, 1, 2});
  agent->GetServer(1).m_bWrongSetType = 1;
  EXPECT_FALSE(agent->MoveToNextServer());
}

TEST(GkAgent, EveryServerMarkedSetsSummaryAndKeepsCurrent) {
  auto agent = Configured({0, 1, 2});
  agent->m_nCurrentServerIndex = 1;
  agent->GetServer(0).m_bNotSupportingExtension = 1;
  agent->GetServer(1).m_bNaptInEffect = 1;
  agent->GetServer(2).m_bNaptInEffect = 1;
  // No single mark is on all three servers, yet together they leave none usable. Both summaries
  // are then set, the current index stays at 1, and the address returned is server 0's.
  const GKAddress first = agent->ReturnAddressOfNextServer();
  EXPECT_EQ(agent->m_nCurrentServerIndex, 1);
  EXPECT_TRUE(agent->isAllServersNotSupportingExtension());
  EXPECT_TRUE(agent->isNAPTInEffect());
  EXPECT_EQ(first.m_ip, inet_addr("10.0.0.1"));
}

TEST(GkAgent, LastAddressMovesToNextServersFirstAddress) {
  auto agent = Configured({0, 1});
  // Identifier 0 already belongs to the first server, so this becomes its second address instead
  // of opening a third server.
  agent->AddAddress(Addr("10.9.9.9", 1719), GKID(static_cast<uint16_t>(0)), false);
  agent->GetServer(0).m_nCurrentAddressIndex = 1;
  EXPECT_TRUE(agent->MoveToNextAddress(false, false));
  EXPECT_EQ(agent->m_nCurrentServerIndex, 1);
  GKAddress* current = nullptr;
  ASSERT_EQ(agent->GetCurrentAddress(&current), 0);
  EXPECT_EQ(current->m_ip, inet_addr("10.0.0.2"));
}

TEST(GkAgent, NextAddressSkipsUnreachableAndStaysWhenAsked) {
  auto agent = Configured({0});
  agent->AddAddress(Addr("10.9.9.1", 1719), GKID(static_cast<uint16_t>(0)), false);
  agent->AddAddress(Addr("10.9.9.2", 1719), GKID(static_cast<uint16_t>(0)), false);
  // A reference into the agent, so marks set here steer its moves and the index read here is its
  // own.
  GKAddressList& server = agent->GetServer(0);
  server.m_addresses[1].m_bUnreachable = 1;
  EXPECT_TRUE(agent->MoveToNextAddress(false, false));
  EXPECT_EQ(server.m_nCurrentAddressIndex, 2);
  // Last address, staying: the first reachable one.
  server.m_addresses[0].m_bUnreachable = 1;
  // Staying on the server, the search wraps from index 2 past the marked 0 and 1 and ends at 2
  // again; that still counts as success.
  EXPECT_TRUE(agent->MoveToNextAddress(true, false));
  EXPECT_EQ(server.m_nCurrentAddressIndex, 2);
  // Rotating ignores the marks.
  EXPECT_TRUE(agent->MoveToNextAddress(true, true));
  EXPECT_EQ(server.m_nCurrentAddressIndex, 0);
}

TEST(GkAgent, MarkedCurrentServerHasNoAddress) {
  auto agent = Configured({0, 1});
  agent->MarkServerAsNaptInEffect();
  // A non-null start value, never dereferenced, shows that the failing call itself writes null.
  GKAddress* current = reinterpret_cast<GKAddress*>(1);
  EXPECT_EQ(agent->GetCurrentAddress(&current), -1);
  EXPECT_EQ(current, nullptr);
  // The primary server is marked, so the result is -1, and the current server afterwards is 1
  // rather than the primary.
  EXPECT_EQ(agent->MoveToPrimaryServer(), -1);
  EXPECT_EQ(agent->m_nCurrentServerIndex, 1);
  agent->UnmarkAllServers();
  EXPECT_EQ(agent->MoveToPrimaryServer(), 1);
  EXPECT_EQ(agent->m_nCurrentServerIndex, 0);
}

TEST(GkAgent, ClearAllDataAndCopy) {
  GKAgent empty;
  // With no servers there is nothing to clear and the index is left alone; the filled agent below
  // goes back to -1.
  empty.m_nCurrentServerIndex = 7;
  empty.ClearAllData();
  EXPECT_EQ(empty.m_nCurrentServerIndex, 7);

  auto agent = Configured({0, 3});
  agent->m_nCurrentServerIndex = 1;
  GKAgent copy;
  copy = *agent;
  EXPECT_EQ(copy.m_nServerCount, 2);
  EXPECT_EQ(copy.m_nCurrentServerIndex, 1);
  EXPECT_TRUE(copy.GetServer(1).m_gkid == GKID(static_cast<uint16_t>(3)));
  agent->ClearAllData();
  EXPECT_EQ(agent->m_nServerCount, 0);
  EXPECT_EQ(agent->m_nCurrentServerIndex, -1);
  // The copy keeps its two addresses after the source is cleared, so it doesn't share the source's
  // list.
  EXPECT_EQ(copy.GetAGListSize(), 2);
}

TEST(GkAgent, FormatMibEntriesWalksEveryAddress) {
  alternateSrv table[kGkAlternateRows];
  GKAgent none;
  EXPECT_EQ(none.FormatMIBentries(table), -1);
  auto agent = Configured({1, 4});
  agent->AddAddress(Addr("10.9.9.9", 1719), GKID(static_cast<uint16_t>(1)), false);
  ASSERT_EQ(agent->FormatMIBentries(table), 0);
  EXPECT_STREQ(table[0].text, "10.0.0.2");
  EXPECT_STREQ(table[1].text, "10.9.9.9");
  EXPECT_STREQ(table[2].text, "10.0.0.5");
  EXPECT_EQ(table[2].valid, 1);
  EXPECT_EQ(table[3].valid, 0);
}

TEST(ObjectIdentifier, EqualByCountAndArcs) {
  uint32_t a[] = {1, 3, 14};
  uint32_t b[] = {1, 3, 14};
  uint32_t c[] = {1, 3, 15};
  // Separate arrays with equal arcs show that contents are compared, not pointers. The extra
  // parentheses keep the commas inside the braces from splitting the macro's argument.
  EXPECT_TRUE((Em_ObjectID{3, a} == Em_ObjectID{3, b}));
  EXPECT_FALSE((Em_ObjectID{3, a} == Em_ObjectID{3, c}));
  // The first two arcs agree, so only the count tells these apart.
  EXPECT_FALSE((Em_ObjectID{3, a} == Em_ObjectID{2, b}));
}

}  // namespace
