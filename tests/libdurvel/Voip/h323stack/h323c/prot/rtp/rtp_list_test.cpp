// The library's generic list: front and positional inserts, ordered
// inserts from a hint, and pulls that refuse a link of another list.
#include <gtest/gtest.h>

#include <vector>

#include "libdurvel/Voip/h323stack/h323c/prot/rtp/rtp_internal.h"

namespace {

std::vector<int> Items(const RtpList& l) {
  std::vector<int> v;
  for (RtpListLink* k = l.first; k; k = k->next) v.push_back(*static_cast<int*>(k->item));
  std::vector<int> back;
  for (RtpListLink* k = l.last; k; k = k->previous) back.insert(back.begin(), *static_cast<int*>(k->item));
  EXPECT_EQ(v, back);
  EXPECT_EQ(v.size(), l.count);
  return v;
}

int Compare(const void* a, const void* b) { return *static_cast<const int*>(a) - *static_cast<const int*>(b); }

TEST(RtpGenericList, InsertsPullsAndOrder) {
  int values[] = {5, 1, 9, 3, 7};
  RtpListLink links[5] = {};
  for (int i = 0; i < 5; ++i) links[i].item = &values[i];
  RtpList a, b;
  InitList(&a);
  InitList(&b);
  ASSERT_EQ(UnsortedInsertMember(&a, &links[0], nullptr), 1);
  ASSERT_EQ(UnsortedInsertMember(&a, &links[1], nullptr), 1);
  ASSERT_EQ(UnsortedInsertMember(&a, &links[2], &links[1]), 1);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 9, 5}));
  EXPECT_EQ(UnsortedInsertMember(&b, &links[0], nullptr), 0);  // already in a
  EXPECT_EQ(PullMember(&b, &links[0]), 0);
  ASSERT_EQ(PullMember(&a, &links[2]), 1);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 5}));
  for (int i : {2, 3, 4}) ASSERT_EQ(SortedInsertMember(&a, &links[i], nullptr, Compare), 1);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 3, 5, 7, 9}));
  ASSERT_EQ(PullMember(&a, &links[3]), 1);
  ASSERT_EQ(SortedInsertMember(&a, &links[3], &links[0], Compare), 1);  // the hint is past its place
  EXPECT_EQ(Items(a), (std::vector<int>{1, 3, 5, 7, 9}));
}

}  // namespace
