/*
 * Tests variable lists, which keep names and values as consecutive zero-terminated strings in one
 * kit heap block, with a further zero at the end. Setters return the list handle, which the tests
 * store back before going on. Scoped variables live in the same list under names that carry an
 * encoded scope number.
 */
#include "handset_app/browser/core/util/var_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

class BrowserVarList : public KitHeapTest<> {
 protected:
  // Copies the whole block by its size, since the zeros inside would end a C string early.
  static std::string Bytes(HZN32MID list) {
    return std::string(static_cast<char*>(HZN32GetMIDData(list)), HZN32GetMIDSize(list));
  }
};

TEST_F(BrowserVarList, SetGetAndLimits) {
  HZN32MID list = VarListNew();
  EXPECT_EQ(VarListIsEmpty(list), 1);
  list = VarListSetValue(list, "a", "1");
  // The literal is split so that the zero and the following digit are not read as one octal
  // escape.
  EXPECT_EQ(Bytes(list), std::string("a\0" "1\0\0", 5));
  list = VarListSetValue(list, "b", "two");
  list = VarListSetValue(list, "a", "longer value");
  list = VarListSetValue(list, "c", "");
  EXPECT_STREQ(VarListLookup(list, "a"), "longer value");
  list = VarListSetValue(list, "a", "x");
  // Replacing a value keeps the entry in its place, and an empty value still occupies its own
  // terminator.
  EXPECT_EQ(Bytes(list), std::string("a\0x\0b\0two\0c\0\0\0", 14));
  // An empty value reads as null here but as an empty string through VarListLookup.
  EXPECT_EQ(VarListGetValue(list, "c"), nullptr);
  EXPECT_STREQ(VarListLookup(list, "c"), "");
  list = VarListSetValue(list, "ab", "y");
  EXPECT_STREQ(VarListLookup(list, "a"), "x");
  EXPECT_EQ(VarListLookup(list, "abc"), nullptr);
  // Past 4096 bytes nothing is stored.
  std::string big(4000, 'q');
  // This entry still fits: 19 bytes in use plus 4 for the name and 4001 for the value make 4024.
  // The next one would need 4006 more and is dropped.
  HZN32MID same = VarListSetValue(list, "big", big.c_str());
  EXPECT_EQ(same, list);
  uint32_t size = HZN32GetMIDSize(list);
  list = VarListSetValue(list, "big2", big.c_str());
  EXPECT_EQ(HZN32GetMIDSize(list), size);
  EXPECT_EQ(VarListLookup(list, "big2"), nullptr);
  HZN32MID mid = VarListGetValueMID(list, "b");
  EXPECT_STREQ(static_cast<char*>(HZN32GetMIDData(mid)), "two");
  list = VarListSetInt(list, "n", -12);
  EXPECT_STREQ(VarListLookup(list, "n"), "-12");
}

TEST_F(BrowserVarList, ScopesMergeAndQuery) {
  HZN32MID name0 = VarListScopedName(0, "v");
  HZN32MID name4095 = VarListScopedName(4095, "v");
  HZN32MID name65535 = VarListScopedName(65535, "v");
  // The scope becomes three base-64 digits, lowest first, each added to '0'. For 65535 the digits
  // are 63, 63 and 15, giving "oo?".
  EXPECT_STREQ(static_cast<char*>(HZN32GetMIDData(name0)), "v000");
  EXPECT_STREQ(static_cast<char*>(HZN32GetMIDData(name4095)), "voo0");
  EXPECT_STREQ(static_cast<char*>(HZN32GetMIDData(name65535)), "voo?");
  HZN32MID value = VarListNew();
  value = VarListSetValue(kNoMID, "keep", "1");
  HZN32MID text = VarListNew();
  text = VarListSetValue(text, "x", "");
  HZN32MID list = VarListSetValue(kNoMID, "keep", "1");
  HZN32MID v = HZN32AllocMID(3, 0);
  std::memcpy(HZN32GetMIDData(v), "hi", 3);
  list = VarListSetScopedMID(list, 7, "s", v);
  HZN32MID scoped = VarListGetScopedMID(list, 7, "s");
  EXPECT_STREQ(static_cast<char*>(HZN32GetMIDData(scoped)), "hi");
  list = VarListRemoveScope(list, 7);
  EXPECT_EQ(VarListLookup(list, "s7" "00"), nullptr);
  EXPECT_STREQ(VarListLookup(list, "keep"), "1");
  HZN32MID other = VarListSetValue(kNoMID, "m", "2");
  list = VarListMerge(list, other);
  EXPECT_STREQ(VarListLookup(list, "m"), "2");
  char query[] = "x=a%20b&z=%41&y&w=1";
  HZN32MID q = VarListParseQuery(kNoMID, query);
  EXPECT_STREQ(VarListLookup(q, "x"), "a b");
  EXPECT_STREQ(VarListLookup(q, "z"), "A");
  EXPECT_EQ(VarListLookup(q, "w"), nullptr);
  // Values are decoded inside the query itself, so it must be a writable array; its separators are
  // in place again afterwards.
  EXPECT_STREQ(query, "x=a b&z=A&y&w=1");
  (void)value;
  (void)text;
  EXPECT_EQ(HZN32CheckHeap(), 1);
}

}  // namespace
