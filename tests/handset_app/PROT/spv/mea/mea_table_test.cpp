// The media manager's application table and the answers built from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/mea/mea_table.h"

namespace {

// Calls the table's functions directly, with no kernel running. Ids must give their directory or
// null, and the content-type list is first measured with a call that has no buffer, then written
// and taken apart item by item.
TEST(MeaTable, ApplicationPaths) {
  EXPECT_STREQ(mea_ApplicationPath(0x1001), "/data/app/sb");
  EXPECT_STREQ(mea_ApplicationPath(0x1901), "/data/app/sb9");
  EXPECT_STREQ(mea_ApplicationPath(0x0102), "/data/app/sm");
  EXPECT_EQ(mea_ApplicationPath(0x1902), nullptr);
  EXPECT_EQ(mea_ApplicationPath(0), nullptr);
  EXPECT_EQ(mea_ApplicationPath(0x0103), nullptr);
}

TEST(MeaTable, ContentTypeListHoldsElevenItems) {
  const size_t need = mea_ContentTypeList(nullptr, 0);
  std::vector<uint8_t> list(need);
  uint8_t small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(mea_ContentTypeList(small, sizeof small), need);
  EXPECT_EQ(small[0], 0xEE);  // too small: nothing written
  ASSERT_EQ(mea_ContentTypeList(list.data(), list.size()), need);

  std::vector<std::pair<uint16_t, std::string>> items;
  // An item is a two-byte id and a terminated string without padding, so "text/x-vCard" takes 2 +
  // 12 + 1 = 15 bytes. The id can fall on an odd address, hence the memcpy.
  for (size_t at = 0; at < need;) {
    uint16_t id;
    memcpy(&id, &list[at], sizeof id);
    at += sizeof id;
    const std::string type(reinterpret_cast<const char*>(&list[at]));
    at += type.size() + 1;
    items.emplace_back(id, type);
  }
  ASSERT_EQ(items.size(), 11u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(items[i].first, 0x1001 + 0x100 * i);
    EXPECT_EQ(items[i].second, "text/x-vCard");
  }
  EXPECT_EQ(items[10], std::make_pair(uint16_t{0x0A01}, std::string("text/x-vCalendar")));
}

}  // namespace
