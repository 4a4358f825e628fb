// The list store: the division of the area by the card's list sizes, the
// re-division that keeps what is loaded, and the alphabetical sort keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/spvdir/spd.h"

namespace {

// One card: the record counts it reports, the counts the store is expected to keep, and the size
// of the sort table in bytes, at two bytes for each record it can hold.
struct Division {
  const char* what;
  uint8_t adn, fdn, sdn, bdn, ext1;
  uint8_t kept_adn, kept_fdn, kept_sdn, kept_bdn, kept_ext1;
  uint16_t sort_size;
};

class SpdDivision : public ::testing::TestWithParam<Division> {};

TEST_P(SpdDivision, KeepsTheProportions) {
  const Division& d = GetParam();
  // The store is global and outlives a test case. Clearing it sets back the counts of the lists
  // that this case does not set.
  spd4_00ClearStore();
  g_spd.lists[kSpdAdn].on_card = d.adn;
  g_spd.lists[kSpdFdn].on_card = d.fdn;
  g_spd.lists[kSpdSdn].on_card = d.sdn;
  g_spd.lists[kSpdBdn].on_card = d.bdn;
  g_spd.lists[kSpdExt1].on_card = d.ext1;
  // With false the area is divided afresh. The re-division test passes true to keep what is
  // loaded.
  spd4_01RamSplitAlgo(false);
  EXPECT_EQ(g_spd.lists[kSpdAdn].kept, d.kept_adn) << d.what;
  EXPECT_EQ(g_spd.lists[kSpdFdn].kept, d.kept_fdn) << d.what;
  EXPECT_EQ(g_spd.lists[kSpdSdn].kept, d.kept_sdn) << d.what;
  EXPECT_EQ(g_spd.lists[kSpdBdn].kept, d.kept_bdn) << d.what;
  EXPECT_EQ(g_spd.lists[kSpdExt1].kept, d.kept_ext1) << d.what;
  // Counts and sort table shrink by one rate and are rounded down. In the second row 250 * 0.779
  // gives 194 records and 1000 * 0.779 gives 779 bytes. In the third row SDN, BDN and extensions
  // alone exceed the area, so ADN and FDN get nothing and the others shrink by about 0.738.
  EXPECT_EQ(g_spd.sort_size, d.sort_size) << d.what;
  // Every list lies inside the area, after the sort table and the BDN bytes.
  size_t end = g_spd.sort_size + g_spd.methods_size;
  // Each list must start exactly where the one before it ends, so neither a gap nor an overlap
  // passes. The call lists, from kSpdClist on, are not part of this area.
  for (uint8_t i = 0; i < kSpdClist; ++i) {
    EXPECT_EQ(static_cast<size_t>(g_spd.lists[i].storage - g_spd.area), end) << d.what << " list " << int(i);
    end += g_spd.lists[i].kept * spd4_RecordSize(i);
  }
  EXPECT_LE(end, kSpdAreaSize) << d.what;
}

// The optional rate of the second row is 30000 / 38500 = 0.779.
INSTANTIATE_TEST_SUITE_P(
    Cards, SpdDivision,
    ::testing::Values(Division{"everything fits", 250, 100, 0, 0, 0, 250, 100, 0, 0, 0, 700},
                      Division{"rate below one", 250, 250, 0, 0, 0, 194, 194, 0, 0, 0, 779},
                      Division{"mandatory lists alone too large", 200, 50, 254, 254, 100, 0, 0, 187, 187, 73, 749},
                      Division{"mandatory lists and extensions", 100, 0, 100, 0, 200, 100, 0, 100, 0, 200, 400}));

TEST(SpdDivisionExample, FourHundredAndOneHundred) {
  // 400 ADN records do not fit a byte count: the card sends 200 + 200 in
  // two lists of the same proportions, ADN and MSISDN.
  spd4_00ClearStore();
  g_spd.lists[kSpdAdn].on_card = 200;
  g_spd.lists[kSpdMsisdn].on_card = 200;
  g_spd.lists[kSpdFdn].on_card = 100;
  spd4_01RamSplitAlgo(false);
  // There are 500 records again, so the rate is 0.779 as above: 200 gives 155 and 100 gives 77.
  EXPECT_EQ(g_spd.lists[kSpdAdn].kept, 155);
  EXPECT_EQ(g_spd.lists[kSpdMsisdn].kept, 155);
  EXPECT_EQ(g_spd.lists[kSpdFdn].kept, 77);
  EXPECT_EQ(g_spd.sort_size, 779);
}

TEST(SpdRedivision, KeepsTheFirstRecordsOfEveryList) {
  spd4_00ClearStore();
  g_spd.lists[kSpdAdn].on_card = 10;
  g_spd.lists[kSpdFdn].on_card = 10;
  spd4_01RamSplitAlgo(false);
  for (uint8_t i = 0; i < 10; ++i) {
    // Each record gets its own fill byte, so a record that was moved to the wrong place or mixed
    // with another shows up below.
    std::memset(g_spd.lists[kSpdAdn].storage + i * kSpdAlphaRecordSize, 0xA0 + i, kSpdAlphaRecordSize);
    std::memset(g_spd.lists[kSpdFdn].storage + i * kSpdAlphaRecordSize, 0xB0 + i, kSpdAlphaRecordSize);
    // The sort entries are written by hand, in load order, to give the re-division something to
    // keep and later to cut.
    g_spd.sort[g_spd.sort_count++] = SpdSortEntry{kSpdFdn, i};
  }
  // ADN grows; FDN is cut by the area: the first FDN records stay.
  g_spd.lists[kSpdAdn].on_card = 250;
  g_spd.lists[kSpdFdn].on_card = 250;
  spd4_01RamSplitAlgo(true);
  ASSERT_GE(g_spd.lists[kSpdFdn].kept, 10);
  for (uint8_t i = 0; i < 10; ++i) {
    EXPECT_EQ(g_spd.lists[kSpdAdn].storage[i * kSpdAlphaRecordSize + 5], 0xA0 + i);
    // The larger ADN and sort table push the start of FDN back, so its records have to be moved.
    // Byte 74 is near a record's end and shows that more than its beginning was copied.
    EXPECT_EQ(g_spd.lists[kSpdFdn].storage[i * kSpdAlphaRecordSize + 74], 0xB0 + i);
  }
  // The first record behind the ten loaded ones must read as empty and not show bytes left over
  // from the earlier division.
  EXPECT_EQ(g_spd.lists[kSpdAdn].storage[10 * kSpdAlphaRecordSize], 0xFF);
  EXPECT_EQ(g_spd.sort_count, 10);
  EXPECT_EQ(g_spd.sort[3].list, kSpdFdn);
  EXPECT_EQ(g_spd.sort[3].index, 3);

  // Shrinking to 4 FDN records drops the sort entries beyond them.
  g_spd.lists[kSpdFdn].on_card = 4;
  spd4_01RamSplitAlgo(true);
  EXPECT_EQ(g_spd.lists[kSpdFdn].kept, 4);
  EXPECT_EQ(g_spd.lists[kSpdFdn].storage[3 * kSpdAlphaRecordSize], 0xB3);
  // Indexes 0 to 3 are still kept. The entries for 4 to 9 would point behind the list's new end.
  EXPECT_EQ(g_spd.sort_count, 4);
}

// Computes the sort key of a name as it would stand in a 14-byte card field, padded with 0xFF. A
// longer name is cut to the field.
std::vector<uint8_t> Key(const std::string& name, uint8_t* name_class = nullptr) {
  std::vector<uint8_t> field(14, 0xFF);
  std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), field.size()));
  std::vector<uint8_t> key(kSpdKeySize);
  uint8_t c = 0, range = 0;
  spd4_61ComputeChecksum(field.data(), field.size(), key.data(), &c, &range);
  if (name_class != nullptr) *name_class = c;
  return key;
}

TEST(SpdSortKey, OrdersNamesAlphabeticallyWithoutRegardToCase) {
  const std::vector<std::string> names = {"zoe", "Adam", "adam", "Bert", "ab", "b"};
  std::vector<std::string> sorted = names;
  // "Adam" and "adam" have equal keys, so only a stable sort keeps them in the order of the input
  // that the expected list assumes.
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return Key(a) < Key(b);
  });
  const std::vector<std::string> expected = {"ab", "Adam", "adam", "b", "Bert", "zoe"};
  EXPECT_EQ(sorted, expected);
  EXPECT_EQ(Key("Adam").size(), kSpdKeySize);
  // Capital and small letters weigh the same.
  const auto upper = Key("Adam"), lower = Key("adam");
  EXPECT_EQ(upper, lower);
}

TEST(SpdSortKey, NoNameSortsLast) {
  uint8_t c = 0;
  const auto none = Key("", &c);
  EXPECT_EQ(c, kSpdClassNoName);
  // In a comparison byte by byte no key is higher than one of 0xFF throughout, so records without
  // a name come last.
  EXPECT_EQ(none, std::vector<uint8_t>(kSpdKeySize, 0xFF));
  EXPECT_LT(Key("zzzz"), none);
}

TEST(SpdSortTable, EqualKeysKeepTheirLoadOrderAndRemovingTheLastLowersTheCount) {
  spd4_00ClearStore();
  g_spd.lists[kSpdAdn].on_card = 4;
  // The width of the name field tells the store where the number starts, here at byte 14 of the
  // 28.
  g_spd.lists[kSpdAdn].card_name_field = 14;
  g_spd.lists[kSpdAdn].name_length = 14;
  spd4_01RamSplitAlgo(false);
  const char* names[] = {"Kim", "Al", "Kim", "Bo"};
  for (uint8_t i = 0; i < 4; ++i) {
    std::vector<uint8_t> rec(28, 0xFF);
    std::memcpy(rec.data(), names[i], std::strlen(names[i]));
    rec[14] = 2, rec[15] = 0x81, rec[16] = 0x21;
    spd4_10CopySimRecordInRam(kSpdAdn, i, rec.data(), rec.size());
  }
  // The sort runs once, after all four records are copied. "Al" and "Bo" come first, and then the
  // two "Kim" in load order, indexes 0 and 2.
  spd4_64AlphaSort();
  ASSERT_EQ(g_spd.sort_count, 4);
  const uint8_t order[] = {1, 3, 0, 2};
  for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(g_spd.sort[i].index, order[i]);
  EXPECT_EQ(spd4_26GetAlphaIdentifier(0x0001, kSpdAdn, 3), 4);  // the second "Kim"
  // The mask 0x0002 does not include ADN, so the record has no position there and 0xFFFF is
  // returned.
  EXPECT_EQ(spd4_26GetAlphaIdentifier(0x0002, kSpdAdn, 3), 0xFFFF);
  // The argument is a place in the sort table counted from 0, so 3 removes the fourth entry, the
  // second "Kim". The entries before it stay where they are.
  spd4_62RemoveSortRecord(3);
  EXPECT_EQ(g_spd.sort_count, 3);
  EXPECT_EQ(g_spd.sort[2].index, 0);
}

}  // namespace
