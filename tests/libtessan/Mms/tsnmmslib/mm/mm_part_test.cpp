// Message bodies stored part by part: MMS parts in arrival order closed by
// the empty part, SMS segments by number, duplicates acknowledged.
#include "libtessan/Mms/tsnmmslib/mm/mm_part.h"

#include "tests/libtessan/Mms/tsnmmslib/mm/mm_fixture.h"
#include "tests/libtessan/Mms/tsnmmslib/mm/store_reader.h"

namespace {

using namespace mm_testing;
using Seen = std::pair<uint32_t, DalValue>;

int g_parts_released = 0;
// Counts the release and then frees the whole record: the type header if there is one, the bytes,
// and last the record that holds both pointers.
void ReleasePart(void* record) {
  ++g_parts_released;
  auto* p = static_cast<MessagePartRecord*>(record);
  if (p->typeHeader != nullptr) FreeDynamicMessageHeader(p->typeHeader);
  MMS_MemMgr_Deallocate(p->data.data);
  MMS_MemMgr_Deallocate(p);
}

MessagePartRecord* Part(uint32_t type, int32_t id, const std::string& bytes, uint32_t word = 7) {
  // The record has to start zeroed. The type header is left unset here, as are the bytes of an
  // empty part, and ReleasePart tests the type header for null.
  auto* p = static_cast<MessagePartRecord*>(MMS_MemMgr_Callocate(1, sizeof(MessagePartRecord)));
  p->release = ReleasePart;
  p->messageId = id;
  p->type = type;
  p->data.length = static_cast<uint32_t>(bytes.size());
  p->data.word = word;
  // An empty string gives length 0 and no data, which is the form of the part that closes an MMS
  // body.
  if (!bytes.empty()) {
    p->data.data = static_cast<uint8_t*>(MMS_MemMgr_Allocate(p->data.length));
    std::memcpy(p->data.data, bytes.data(), bytes.size());
  }
  return p;
}

// An SMS segment of reference `ref`: segment `number` of `total`.
MessagePartRecord* Segment(uint32_t ref, uint8_t number, uint8_t total, const std::string& bytes) {
  // The message id stays 0, because a segment finds its entry by reference number. The segment
  // number also goes into the word.
  MessagePartRecord* p = Part(0, 0, bytes, number);
  p->smsReference = ref;
  p->typeHeader = NewHeader(0, kMmFolderInbox);
  p->typeHeader->part.sms.address = Text("+4455");
  p->typeHeader->part.sms.bytes[1] = total;
  p->typeHeader->part.sms.bytes[2] = number;
  return p;
}

class PartStore : public MessageStore {
 protected:
  void SetUp() override {
    MessageStore::SetUp();
    g_parts_released = 0;
  }
  // Hands over all parts before the first Pump, so they are queued together, then returns the
  // completions in the order they came. The requests point at the local c, so Pump has to deliver
  // them before this returns.
  std::vector<Seen> StoreParts(const std::vector<MessagePartRecord*>& parts) {
    Completions c{{Record}, {}};
    for (MessagePartRecord* p : parts) EXPECT_EQ(MM_StoreMessagePartAsync(&c.base, p), kMmOk);
    Pump();
    return c.seen;
  }
};

TEST_F(PartStore, MmsPartsInArrivalOrder) {
  const int32_t id = Create(NewHeader(4, kMmFolderInbox));
  // The words 1, 2 and 3 make the arrival order visible in the body file, since the number field
  // stays 0 for MMS parts.
  MessagePartRecord* first = Part(4, id, "one", 1);
  first->typeHeader = NewHeader(4, kMmFolderInbox);
  first->typeHeader->part.mms.subject = Text("Parts");
  first->typeHeader->sentStatus = 2;
  const auto seen = StoreParts({first, Part(4, id, "two", 2), Part(4, id, "three", 3), Part(4, id, "")});
  const Seen done{ETSN_FileOpDone, static_cast<DalValue>(id)};
  EXPECT_EQ(seen, (std::vector<Seen>{done, done, done, done})) << "three parts, then the body written";
  // The closing part is released as well, although it carries no bytes.
  EXPECT_EQ(g_parts_released, 4);
  const auto body = handset_testing::ShowBody(Host("/data/mms/inbox/" + std::to_string(id)));
  ASSERT_TRUE(body.malformed.empty()) << body.malformed;
  ASSERT_EQ(body.records.size(), 3u) << body.text;
  EXPECT_EQ(body.head.at("owner"), std::to_string(id));
  const char* hex[] = {"6f6e65", "74776f", "7468726565"};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(body.records[k].at("number"), "0");
    EXPECT_EQ(body.records[k].at("word"), std::to_string(k + 1));
    EXPECT_EQ(body.records[k].at("data"), hex[k]);
  }
  const auto index = handset_testing::ShowIndex(Host("/data/mms/inbox/1"));
  ASSERT_EQ(index.records.size(), 1u) << index.text;
  const auto& r = index.records[0];
  EXPECT_EQ(r.at("body_key"), std::to_string(id));
  EXPECT_EQ(r.at("subject"), "\"Parts\"") << "the type header copied in";
  EXPECT_EQ(r.at("sent_status"), "2");
  EXPECT_EQ(r.at("retrieved"), "1");
  EXPECT_EQ(r.at("complete"), "1");
  EXPECT_EQ(r.at("update_type"), "2");
  // The size is a head of 10 bytes, a part head of 10 for each of the three parts, and 3 + 3 + 5 =
  // 11 bytes of data: 51 in all.
  EXPECT_EQ(r.at("size"), std::to_string(10 + 3 * 10 + 11)) << "the body file's size";
}

TEST_F(PartStore, MmsErrorWords) {
  const int32_t id = Create(NewHeader(3, kMmFolderInbox));
  MessagePartRecord* odd = Part(3, id, "x");
  odd->type = 9;
  // The closing part must come first, while the entry has no parts yet. After a part with data it
  // would complete the body instead of failing.
  const auto seen = StoreParts({Part(3, id, ""), Part(3, 99, "x"), odd});
  EXPECT_EQ(seen, (std::vector<Seen>{{ETSN_OpError, 0x08C00001}, {ETSN_OpError, 0x08C00320},
                                     {ETSN_OpError, 0x08C00010}}))
      << "a closing part first, an unknown id, a type neither SMS nor MMS";
  // A part that ends in an error is consumed like a stored one, so the caller must not free it
  // again.
  EXPECT_EQ(g_parts_released, 3);
  RetrievedMessage* m = nullptr;
  EXPECT_EQ(MM_RetrieveMessageComplete(&m, id), kMmNoBody) << "the entry stays, without body";
}

TEST_F(PartStore, SmsSegmentsBySegmentNumber) {
  // The second segment arrives first, yet the body file lists the segments by number. Both
  // completions carry id 2, the entry made by whichever segment came first.
  const auto seen = StoreParts({Segment(0x1234, 2, 2, "world"), Segment(0x1234, 1, 2, "hello ")});
  EXPECT_EQ(seen, (std::vector<Seen>{{ETSN_FileOpDone, 2}, {ETSN_FileOpDone, 2}}));
  const auto body = handset_testing::ShowBody(Host("/data/mms/inbox/2"));
  ASSERT_EQ(body.records.size(), 2u) << body.text;
  EXPECT_EQ(body.records[0].at("number"), "1");
  EXPECT_EQ(body.records[1].at("number"), "2");
  EXPECT_EQ(body.records[1].at("data"), "776f726c64");
  const auto index = handset_testing::ShowIndex(Host("/data/mms/inbox/1"));
  ASSERT_EQ(index.records.size(), 1u) << index.text;
  // The reference is printed in decimal: 0x1234 is 4096 + 512 + 48 + 4 = 4660.
  EXPECT_EQ(index.records[0].at("concat_ref"), "4660");
  EXPECT_EQ(index.records[0].at("address"), "\"+4455\"");
  EXPECT_EQ(index.records[0].at("complete"), "1");
}

TEST_F(PartStore, ARepeatedSegmentIsAcknowledgedAndIgnored) {
  // Taken before any segment exists, so it can be compared once the message has been deleted
  // again.
  const uint32_t before = MMS_MemMgr_UsedList().blocks;
  const auto seen =
      StoreParts({Segment(7, 1, 3, "a"), Segment(7, 1, 3, "again"), Segment(7, 3, 3, "c"), Segment(7, 2, 3, "b")});
  EXPECT_EQ(seen.size(), 4u);
  // The repeated segment gets the same completion as a stored one. The sender cannot tell them
  // apart, and only the body file shows that "again" was dropped.
  for (const Seen& s : seen) EXPECT_EQ(s, (Seen{ETSN_FileOpDone, 2}));
  const auto body = handset_testing::ShowBody(Host("/data/mms/inbox/2"));
  ASSERT_EQ(body.records.size(), 3u) << body.text;
  EXPECT_EQ(body.records[0].at("data"), "61") << "the first copy kept";
  EXPECT_EQ(body.records[2].at("data"), "63");
  EXPECT_EQ(g_parts_released, 4);
  Completions c{{Record}, {}};
  // Deleting the message frees what the entry still holds, so a block left over after this could
  // only come from the segments.
  ASSERT_EQ(MM_DeleteMessageAsync(&c.base, 2), kMmOk);
  Pump();
  EXPECT_EQ(MMS_MemMgr_UsedList().blocks, before) << "nothing of the duplicate stays on the heap";
}

TEST_F(PartStore, ASegmentForACompleteMessageStartsOver) {
  // With a total of 1 the message is complete after this one segment, and its body is written at
  // once.
  StoreParts({Segment(9, 1, 1, "once")});
  ASSERT_TRUE(Exists("/data/mms/inbox/2"));
  // The reference is again 9, so the segment meets the complete message. Entry 2 is kept under its
  // id, but its old body is discarded and collecting begins anew with a total of 2.
  const auto seen = StoreParts({Segment(9, 1, 2, "new")});
  EXPECT_EQ(seen, (std::vector<Seen>{{ETSN_FileOpDone, 2}}));
  EXPECT_FALSE(Exists("/data/mms/inbox/2")) << "the body file deleted";
  RetrievedMessage* m = nullptr;
  EXPECT_EQ(MM_RetrieveMessageComplete(&m, 2), kMmNoBody);
  // The second segment completes the new round. Two records mean that "new" and "er" are there and
  // "once" is not.
  StoreParts({Segment(9, 2, 2, "er")});
  const auto body = handset_testing::ShowBody(Host("/data/mms/inbox/2"));
  ASSERT_EQ(body.records.size(), 2u) << body.text;
}

TEST_F(PartStore, NewSmsEventsReachTheStore) {
  Completions c{{Record}, {}};
  // The segment travels as the event's value, a pointer cast to an integer, and the request comes
  // along so that the store can complete it.
  ASSERT_EQ(MMS_POST_EVENT(ETSN_NewSmsRecieved, 0, reinterpret_cast<DalValue>(Segment(3, 1, 1, "hi")), &c.base), 0);
  // Pumped twice: the event has to reach the store first, and only then can the store's own
  // completion follow.
  Pump();
  Pump();
  ASSERT_EQ(c.seen.size(), 1u);
  EXPECT_EQ(c.seen[0], (Seen{ETSN_FileOpDone, 2}));
  EXPECT_TRUE(Exists("/data/mms/inbox/2"));
}

}  // namespace
