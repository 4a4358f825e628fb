/*
 * Checks header lists kept in a handle as zero-terminated names and values, both through the list
 * calls and from hand-written bytes.
 */
#include "handset_app/browser/core/util/header_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

using HeaderList = KitHeapTest<64 * 1024>;

TEST_F(HeaderList, NamesIgnoreCaseAndValuesReplace) {
  // Passing kNoMID starts a new list. Setting returns the handle to use from then on, so the
  // result has to be kept.
  HZN32MID list = HeaderListSetId(kNoMID, kHeaderAccept, "*/*");
  list = HeaderListSet(list, "content-type", "text/plain");
  list = HeaderListSet(list, "Content-Type", "application/x-www-form-urlencoded");
  // Accept and one content type: the second spelling replaced the first entry.
  EXPECT_EQ(HeaderListCount(list), 2);
  std::string value;
  ASSERT_TRUE(HeaderListGetId(list, kHeaderContentType, &value));
  EXPECT_EQ(value, "application/x-www-form-urlencoded");
  HeaderListRemove(list, "CONTENT-TYPE");
  EXPECT_FALSE(HeaderListGet(list, "Content-Type", nullptr));
  EXPECT_TRUE(HeaderListGet(list, "accept", &value));
  EXPECT_EQ(value, "*/*");
  HeaderListFree(list);
}

TEST_F(HeaderList, AListWithoutItsTerminatorsEndsAtTheLastWholeHeader) {
  // A with value 1 is whole, but the value of B runs into the end of the block, so the count is 1
  // and B is not found.
  const char bytes[] = {'A', 0, '1', 0, 'B', 0, '2'};  // no zero after "2"
  HZN32MID list = HZN32AllocMID(sizeof bytes, 0);
  std::memcpy(HZN32GetMIDData(list), bytes, sizeof bytes);
  EXPECT_EQ(HeaderListCount(list), 1);
  EXPECT_FALSE(HeaderListGet(list, "B", nullptr));
  HeaderListFree(list);
}

}  // namespace
