// The voice event queues and the fixed pools.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chimora/engine/pools.h"

namespace {

using namespace chimora;

// Runs the voice event queue and the fixed pools until they are empty and then back into use.
// Allocation from an empty pool returns null, and appending or freeing null does nothing, so a
// caller may pass a failed allocation straight on. TakeAll empties the queue and hands over the
// chain, whose events the caller must then free.
TEST(ChimoraPools, QueuesKeepTheirOrderAndThePoolRunsDry) {
  auto m = std::make_unique<CVoiceEventManager>();
  CVoiceEventManager_SetroZedes(m.get());
  CSynthVoiceEventQueue q;
  CSynthVoiceEventQueue_Construct(&q);
  for (uint16_t t : {5, 6, 7}) CSynthVoiceEventQueue_AppendEvent(&q, CVoiceEventManager_Alloc(m.get(), t, 2));
  std::vector<uint16_t> order;
  for (CSynthVoiceEvent* e = CSynthVoiceEventQueue_TakeAll(&q); e != nullptr;) {
    // Read before the event is freed, since its link belongs to the pool afterwards.
    CSynthVoiceEvent* next = e->next;
    order.push_back(e->header);
    CVoiceEventManager_Free(m.get(), e);
    e = next;
  }
  // The kind sits in the top four bits and the time in the lower twelve: kind 2 at time 5 is
  // 0x2005.
  EXPECT_EQ(order, (std::vector<uint16_t>{0x2005, 0x2006, 0x2007}));
  EXPECT_EQ(q.tail, nullptr);
  std::vector<CSynthVoiceEvent*> taken;
  // The pool can give its full count only because the three events above were freed.
  for (unsigned i = 0; i < kVoiceEvents; ++i) taken.push_back(CVoiceEventManager_Alloc(m.get(), 0, 1));
  EXPECT_EQ(CVoiceEventManager_Alloc(m.get(), 0, 1), nullptr);  // the update is dropped
  CSynthVoiceEventQueue_AppendEvent(&q, nullptr);
  EXPECT_EQ(q.tail, nullptr);
  CVoiceEventManager_Free(m.get(), nullptr);
  CVoiceEventManager_Free(m.get(), taken.back());
  EXPECT_EQ(CVoiceEventManager_Alloc(m.get(), 0xFFF, 15)->header, 0xFFFF);
}

struct Voice {
  PoolLink link;
  int data;
};

TEST(ChimoraPools, VoicePeaksSinceTheLastQuestion) {
  Voice voices[8];
  CMidiVoiceManager m;
  CMidiVoiceManager_Setup(&m, voices, sizeof(Voice), 8);
  std::vector<void*> v;
  for (int i = 0; i < 5; ++i) v.push_back(CMidiVoiceManager_Alloc(&m));
  EXPECT_EQ(v[0], &voices[0]);
  EXPECT_EQ(v[4], &voices[4]);
  for (int i = 0; i < 3; ++i) CMidiVoiceManager_Free(&m, v[i]);
  EXPECT_EQ(CMidiVoiceManager_GetMax(&m), 5);
  // Asking restarts the peak from the voices still in use, 5 - 3 = 2.
  EXPECT_EQ(CMidiVoiceManager_GetMax(&m), 2);
  // Two of the eight are in use, so exactly six are left.
  for (int i = 0; i < 6; ++i) EXPECT_NE(CMidiVoiceManager_Alloc(&m), nullptr);
  EXPECT_EQ(CMidiVoiceManager_Alloc(&m), nullptr);
}

TEST(ChimoraPools, TheThirtyThirdRealTimeEventFindsThePoolEmpty) {
  struct Event {
    PoolLink link;
    uint8_t bytes[12];
  } events[32];
  CRecordPool p;
  CRecordPool_Setup(&p, events, sizeof(Event), 32);
  for (int i = 0; i < 32; ++i) EXPECT_NE(CRecordPool_Alloc(&p), nullptr);
  EXPECT_EQ(CRecordPool_Alloc(&p), nullptr);
  // Setting the pool up again takes back all 32 records at once, so pointers handed out earlier
  // must no longer be used.
  CRecordPool_Setup(&p, events, sizeof(Event), 32);  // a flush
  EXPECT_EQ(CRecordPool_Alloc(&p), &events[0]);
}

}  // namespace
