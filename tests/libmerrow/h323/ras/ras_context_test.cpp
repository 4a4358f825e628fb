// The RAS message contexts: saved newest first under their sequence
// number, found and released by it, and deleted together at termination.
#include "libmerrow/h323/ras/ras_context.h"

#include <gtest/gtest.h>

namespace {

class MsgContexts : public ::testing::Test {
 protected:
  // The context list outlives a single case, so it is emptied on both sides: a record left saved
  // by a case that stopped early would otherwise add to the counts checked by the next.
  void SetUp() override { mHAL_ras_releaseMsgContextList(); }
  void TearDown() override { mHAL_ras_releaseMsgContextList(); }

  // The record comes back allocated but not yet saved: a case has to pass it to msg_context_save
  // before a lookup by number can find it.
  _EmRASMsgContext* New() {
    _EmRASMsgContext* mc = nullptr;
    EXPECT_EQ(msg_context_alloc(&mc, &owner_), 0);
    EXPECT_NE(mc, nullptr);
    EXPECT_EQ(static_cast<mHAL_RASMsgContext*>(mc)->owner, &owner_);
    return mc;
  }

  int owner_ = 0;
};

TEST_F(MsgContexts, SameKeyReleasesNewestFirst) {
  _EmRASMsgContext* first = New();
  _EmRASMsgContext* second = New();
  ASSERT_EQ(msg_context_save(7, first, &owner_), 0);
  ASSERT_EQ(msg_context_save(7, second, &owner_), 0);
  _EmRASMsgContext* found = nullptr;
  ASSERT_EQ(msg_context_find(7, &found, &owner_), 0);
  EXPECT_EQ(found, second);
  _EmRASMsgContext* out = nullptr;
  // Releasing unlinks the record and hands it back without deleting it, which is why both are
  // still freed by hand below.
  ASSERT_EQ(msg_context_rel(7, &out, &owner_), 0);
  EXPECT_EQ(out, second);
  ASSERT_EQ(msg_context_rel(7, &out, &owner_), 0);
  EXPECT_EQ(out, first);
  EXPECT_EQ(msg_context_free(first, &owner_), 0);
  EXPECT_EQ(msg_context_free(second, &owner_), 0);
  EXPECT_EQ(mHAL_ras_msgContextCount(), 0);
}

TEST_F(MsgContexts, UnknownKeysAndEmptyList) {
  _EmRASMsgContext* only = New();
  ASSERT_EQ(msg_context_save(3, only, &owner_), 0);
  // The value 1 is a mark that is only compared: a failed find must leave the output pointer
  // untouched.
  _EmRASMsgContext* out = reinterpret_cast<_EmRASMsgContext*>(1);
  EXPECT_EQ(msg_context_find(4, &out, &owner_), -1);
  EXPECT_EQ(out, reinterpret_cast<_EmRASMsgContext*>(1));
  ASSERT_EQ(msg_context_rel(3, &out, &owner_), 0);
  EXPECT_EQ(out, only);
  EXPECT_EQ(mHAL_ras_msgContextCount(), 0);
  EXPECT_EQ(msg_context_rel(3, &out, &owner_), -1);
  EXPECT_EQ(msg_context_free(only, &owner_), 0);
  EXPECT_EQ(msg_context_free(nullptr, &owner_), 0);
}

TEST_F(MsgContexts, TerminationDeletesEverySavedRecord) {
  // Keys 10, 11 and 12 make three records, hence the 3 below; the list deletes them, so nothing is
  // freed here.
  for (uint32_t k = 10; k < 13; ++k) ASSERT_EQ(msg_context_save(k, New(), &owner_), 0);
  EXPECT_EQ(mHAL_ras_releaseMsgContextList(), 3);
  EXPECT_EQ(mHAL_ras_msgContextCount(), 0);
}

}  // namespace
