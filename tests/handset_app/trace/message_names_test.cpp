#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/trace/message_names.h"
#include "handset_app/ids/message_names_table.h"

namespace {

constexpr const char kInvalid[] = "INVALID OP TYPE";

struct NameCase {
  uint32_t id;
  const char* name;
};

// Rows from different places of the table: first and last, message ids,
// timer ids with their owner pid in bits 16 to 23, and ids whose owner
// group breaks the order of the groups.
const NameCase kKnownRows[] = {
    {0x0000, "MOBI_HAU_OPEN_REQ"},
    {0x0003, "MOBI_HAU_OPEN_IND"},
    {0x0006, "HAU_WAIT_HANDSFREE_SWITCHING_TIMER"},
    {0x0038, "MOBI_HAU_AUDIO_MUTE_REQ"},
    {0x0200, "MOBI_MEL_MELODY_REQ"},
    {0x0602, "HARI_ENV_INIT_ON_REQ"},
    {0x1000, "MOBI_SAP_FREEZE_REQ"},
    {0x5200, "FSS_OPTYPE_FOPEN_REQ"},
    {0xFFF0, "USER_EVT"},
    {0x1020E, "MEL_STK_MELODY_TIMER"},
    {0x3061C, "ENV_ONKEY_TIMER"},
    {0xA1405, "HKBD_TIMEOUT_IND"},
    {0x2A5446, "MMS_TRANSACTION_TIMER"},
    {0x30601E, "MMS_PUSH_LINGER_TIMER"},
};

TEST(MessageNames, KnownRowsByIdAndByName) {
  for (const NameCase& c : kKnownRows) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(RtkGetMessageName(c.id), c.name);
    uint32_t id = 0xDEADBEEF;
    ASSERT_EQ(RtkFindMessageId(c.name, &id), 1);
    EXPECT_EQ(id, c.id);
  }
}

TEST(MessageNames, IdsOutsideTheTable) {
  const uint32_t ids[] = {
      0x0001,      // between the first two rows
      0x0039,      // just after the last HAU row
      0xFFFF,      // between USER_EVT and the first timer id
      0x30601F,    // above the last row
      0xFFFFFFFF,  // far above
      0x5446,      // a timer's message id without its pid bits
      0x32A5446,   // a timer id with instance 3 in bits 24 to 31
  };
  for (uint32_t id : ids) {
    SCOPED_TRACE(id);
    EXPECT_STREQ(RtkGetMessageName(id), kInvalid);
  }
}

TEST(MessageNames, TimersByTheirWholeIdElseByTheirExpiryMessage) {
  const NameCase cases[] = {
      {0xA1405, "HKBD_TIMEOUT_IND"},        // named whole
      {0x214226, "HBAT_DELAY_VOLT_IND"},    // pid 33 and its expiry message
      {0x2A5446, "MMS_TRANSACTION_TIMER"},  // whole id first
      {0x32A5446, kInvalid},                // neither has a row
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_STREQ(RtkGetTimerName(c.id), c.name);
  }
}

TEST(MessageNames, DuplicateIdsGiveOneOfTheirNames) {
  const std::pair<uint32_t, std::set<std::string>> dups[] = {
      {0x2040E, {"CYC_BACKLIGHT_OFF_TIMER"}},
      {0x20416, {"CYC_BACKLIGHT_ON_TIMER"}},
      {0x2A71, {"APPI_NET_WIFI_REGIST_START_CNF"}},
      {0x2AAB, {"SPV_NET_LOCAL_INFO_IND", "APPI_NET_WIFI_DHCP_START_IND"}},
  };
  for (const auto& [id, names] : dups) {
    EXPECT_EQ(names.count(RtkGetMessageName(id)), 1u) << std::hex << id;
  }
  uint32_t id = 0;
  ASSERT_EQ(RtkFindMessageId("APPI_NET_WIFI_DHCP_START_IND", &id), 1);
  EXPECT_EQ(id, 0x2AABu);
}

TEST(MessageNames, NameLookupIgnoresCaseAndRefusesUnknownNames) {
  uint32_t id = 0;
  ASSERT_EQ(RtkFindMessageId("mms_transaction_timer", &id), 1);
  EXPECT_EQ(id, 0x2A5446u);
  ASSERT_EQ(RtkFindMessageId("Mobi_Hau_Open_Ind", &id), 1);
  EXPECT_EQ(id, 0x3u);

  id = 77;
  EXPECT_EQ(RtkFindMessageId("", &id), 0);
  EXPECT_EQ(RtkFindMessageId("MOBI_HAU_OPEN", &id), 0);
  EXPECT_EQ(RtkFindMessageId("MOBI_HAU_OPEN_REQ_", &id), 0);
  EXPECT_EQ(RtkFindMessageId(kInvalid, &id), 0);
  EXPECT_EQ(RtkFindMessageId(nullptr, &id), 0);
  EXPECT_EQ(id, 77u);
  EXPECT_EQ(RtkFindMessageId("USER_EVT", nullptr), 0);
}

// The compiled table is the data file, row for row, and every row is found
// both ways by the halving searches.
TEST(MessageNames, TableMatchesTheDataFile) {
  std::ifstream in(NAME_TABLE_DATA);
  ASSERT_TRUE(in) << NAME_TABLE_DATA;
  std::vector<std::pair<std::string, uint32_t>> rows;
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    rows.emplace_back(line.substr(0, tab), std::stoul(line.substr(tab + 1), nullptr, 16));
  }
  ASSERT_EQ(rows.size(), kRtkMessageNameCount);

  std::map<uint32_t, std::set<std::string>> names_of_id;
  for (const auto& [name, id] : rows) names_of_id[id].insert(name);

  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].first);
    EXPECT_EQ(kRtkMessageNames[i].name, rows[i].first);
    EXPECT_EQ(kRtkMessageNames[i].id, rows[i].second);
    EXPECT_EQ(names_of_id[rows[i].second].count(RtkGetMessageName(rows[i].second)), 1u);
    uint32_t id = 0;
    ASSERT_EQ(RtkFindMessageId(rows[i].first.c_str(), &id), 1);
    EXPECT_EQ(id, rows[i].second);
  }
}

}  // namespace
