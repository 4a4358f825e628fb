// The message store's files and the message manager over a private root.
#include "tests/libtessan/Mms/tsnmmslib/mm/mm_fixture.h"

namespace {

using namespace mm_testing;

TEST_F(MessageStore, AFirstStartWritesAnEmptyIndex) {
  // An index begins with a 32-bit count of records, so an empty store is four zero bytes and
  // nothing more.
  EXPECT_EQ(File("/data/mms/inbox/1"), (Bytes{0, 0, 0, 0}));
}

TEST_F(MessageStore, RecordLengthsAndFields) {
  const int32_t mms = Create(NewHeader(3, kMmFolderDraft));
  // Message ids begin at 2. The name 1 in the inbox directory belongs to the index, and bodies are
  // named by message id.
  EXPECT_EQ(mms, 2);
  MessageHeader* sms = NewHeader(0, kMmFolderInbox);
  sms->part.sms.address = Text("12345");
  EXPECT_EQ(Create(sms), 3);
  const Bytes idx = File("/data/mms/inbox/1");
  ASSERT_GE(idx.size(), 4u);
  EXPECT_EQ(Be32(idx, 0), 2u);
  // The first record's length sits after the 4-byte count, and its data begins at offset 6. The
  // 125 bytes are 115 of fields and 10 of slack.
  EXPECT_EQ(Be16(idx, 4), 125) << "an MMS record with no texts";
  EXPECT_EQ(Be32(idx, 6 + 4), 2u) << "its id";
  EXPECT_EQ(idx[6 + 8], 3) << "its type";
  EXPECT_EQ(idx[6 + 9], kMmFolderDraft);
  for (size_t k = 6 + 115; k < 6 + 125; ++k) EXPECT_EQ(idx[k], 0) << "the slack is zero";
  // The second record's length word is at 6 + 125 = 131, and its data begins two bytes later.
  const size_t second = 6 + 125;
  // An SMS record takes 145 bytes plus two for each address character: 145 + 2 * 5 = 155.
  EXPECT_EQ(Be16(idx, second), 155) << "an SMS record with a 5-character address";
  EXPECT_EQ(idx.size(), 4u + 2 + 125 + 2 + 155);
  // The address: after 33 bytes of common fields and 4 SMS bytes.
  EXPECT_EQ(Be16(idx, second + 2 + 37), 10);
  // The text begins at 39, after its own 2-byte length at 37. Characters are stored high byte
  // first, so '1' shows up in the second byte, at 40.
  EXPECT_EQ(idx[second + 2 + 40], '1');
}

TEST_F(MessageStore, ARecordTooLongForItsLengthIsCutToFit) {
  ASSERT_EQ(Create(NewHeader(3, kMmFolderInbox)), 2);
  MessageHeader* big = NewHeader(3, kMmFolderInbox);
  // 40000 characters take 80000 bytes, more than a 16-bit record length can express.
  const std::string subject(40000, 's');
  big->part.mms.subject = Text(subject.c_str());
  big->part.mms.to = Text("+4930111/TYPE=PLMN");
  ASSERT_EQ(Create(big), 3);
  MessageHeader* sms = NewHeader(0, kMmFolderInbox);
  // 33000 characters take 66000 bytes, so here the address alone is too long for the record.
  sms->part.sms.address = Text(std::string(33000, '1').c_str());
  ASSERT_EQ(Create(sms), 4);
  // A normal record after the two long ones shows whether the reader is still in step: a wrong
  // length before it would make it unreadable after the restart.
  ASSERT_EQ(Create(NewHeader(3, kMmFolderInbox)), 5);
  const Bytes idx = File("/data/mms/inbox/1");
  ASSERT_GE(idx.size(), 6u);
  EXPECT_EQ(Be32(idx, 0), 4u);
  // Every record fits its 16-bit length: the longest text gives way.
  Reboot();
  uint32_t count = 0;
  MM_GetNumberOfMessages(&count);
  EXPECT_EQ(count, 4u) << "no message is lost to a record that cannot be read back";
  MessageHeader* back = nullptr;
  ASSERT_EQ(MM_RetrieveMessageHeader(3, &back), kMmOk);
  const std::u16string got(reinterpret_cast<char16_t*>(back->part.mms.subject));
  // What remains for the subject is 65535 - 125 - 36 = 65374 bytes, or 32687 characters. The 36
  // bytes are the 18 characters of the recipient, which is kept whole.
  EXPECT_EQ(got.size(), (65535u - 125u - 2u * 18u) / 2u) << "the subject cut to what fits";
  EXPECT_EQ(got, std::u16string(got.size(), u's'));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(back->part.mms.to)), u"+4930111/TYPE=PLMN");
  back->release(back);
  ASSERT_EQ(MM_RetrieveMessageHeader(4, &back), kMmOk);
  // The address may use 65535 - 145 = 65390 bytes, which is 32695 characters.
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(back->part.sms.address)).size(), (65535u - 145u) / 2u);
  back->release(back);
  ASSERT_EQ(MM_RetrieveMessageHeader(5, &back), kMmOk);
  back->release(back);
}

TEST_F(MessageStore, ReportRequestsAndStateSurviveARestart) {
  MessageHeader* h = NewHeader(4, kMmFolderOutbox);
  h->part.mms.deliveryReport = 1;
  h->part.mms.subject = Text("Hi");
  h->sentStatus = 1;
  h->displayName = Text("Ann");
  const int32_t id = Store(h, {"abc", "defgh"});
  ASSERT_EQ(id, 2);
  const Bytes body = File("/data/mms/outbox/2");
  // The file is a 10-byte head, two part heads of 10 bytes and 3 + 5 bytes of data. The head's
  // last word counts what follows it: 38 - 10 = 28.
  EXPECT_EQ(body.size(), 38u);
  EXPECT_EQ(Be16(body, 0), 2);
  EXPECT_EQ(Be32(body, 2), 2u) << "the owner word is the id";
  EXPECT_EQ(Be32(body, 6), 28u);
  // Everything checked below must come from flash, as the restart discards the lists in memory.
  Reboot();
  MessageHeader* back = nullptr;
  ASSERT_EQ(MM_RetrieveMessageHeader(2, &back), kMmOk);
  EXPECT_EQ(back->part.mms.deliveryReport, 1);
  EXPECT_EQ(back->part.mms.readReport, 0);
  EXPECT_EQ(back->sentStatus, 3u) << "a send cut short counts as failed";
  EXPECT_EQ(back->complete, 1);
  EXPECT_EQ(back->part.mms.messageSize, 38u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(back->part.mms.subject)), u"Hi");
  back->release(back);
  RetrievedMessage* m = nullptr;
  ASSERT_EQ(MM_RetrieveMessageComplete(&m, 2), kMmOk);
  ASSERT_EQ(m->body->count, 2u);
  // The part's bytes have no terminator, so the string is built with an explicit length.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m->body->parts[1]->data), 5), "defgh");
  EXPECT_EQ(m->body->parts[1]->word, 0x101u);
  m->release(m);
}

TEST_F(MessageStore, IdsDeletionAndListing) {
  EXPECT_EQ(Create(NewHeader(3, kMmFolderInbox, 2020)), 2);
  EXPECT_EQ(Create(NewHeader(3, kMmFolderInbox, 2024)), 3);
  Completions c{{Record}, {}};
  // The return value only says that the id was found and the deletion started; its end comes as an
  // event. An unknown id, as with 99 below, is refused directly and sends none.
  EXPECT_EQ(MM_DeleteMessageAsync(&c.base, 3), kMmOk);
  Pump();
  ASSERT_EQ(c.seen.size(), 1u);
  EXPECT_EQ(c.seen[0], (std::pair<uint32_t, DalValue>{ETSN_FileOpDone, 1}));
  // The next id follows the last entry in the list. With 3 deleted the last is 2, so 3 is given
  // out a second time, and then 4.
  EXPECT_EQ(Create(NewHeader(3, kMmFolderInbox, 2024)), 3) << "last id plus one is free again";
  EXPECT_EQ(Create(NewHeader(3, kMmFolderInbox, 2024)), 4);
  EXPECT_EQ(MM_DeleteMessageAsync(&c.base, 99), kMmNoSuchMessage);
  MessageHeaderList* list = nullptr;
  // With no folder selected the call still succeeds and returns a list, which has to be released
  // like a filled one.
  ASSERT_EQ(MM_ListMessagesByParam(&list, 0), kMmOk);
  EXPECT_EQ(list->count, 0u);
  list->release(list);
  ASSERT_EQ(MM_ListMessagesByParam(&list, 0x1), kMmOk);
  ASSERT_EQ(list->count, 3u);
  EXPECT_EQ(list->headers[0].id, 3) << "newest first, equal dates in list order";
  EXPECT_EQ(list->headers[1].id, 4);
  EXPECT_EQ(list->headers[2].id, 2);
  list->release(list);
  // The deletions are all started before one Pump, and the index must still end up describing the
  // empty list.
  for (int32_t id : {2, 3, 4}) MM_DeleteMessageAsync(&c.base, id);
  Pump();
  EXPECT_EQ(File("/data/mms/inbox/1"), (Bytes{0, 0, 0, 0}));
}

TEST_F(MessageStore, ErrorsComeAsErrorWords) {
  const int32_t id = Create(NewHeader(3, kMmFolderInbox));
  RetrievedMessage* m = nullptr;
  EXPECT_EQ(MM_RetrieveMessageComplete(&m, id), kMmNoBody);
  EXPECT_EQ(m, nullptr);
  Completions c{{Record}, {}};
  MessageHeader* other = NewHeader(3, kMmFolderInbox);
  // The header's id disagrees with the id given to the call, which is refused with an error event.
  other->id = id + 1;
  MM_ModifyMessageParamsAsync(&c.base, id, other);
  Pump();
  ASSERT_EQ(c.seen.size(), 1u);
  EXPECT_EQ(c.seen[0], (std::pair<uint32_t, DalValue>{ETSN_OpError, 0x08C00000 + 18}));
}

TEST_F(MessageStore, ModifyMovesTheBody) {
  const int32_t id = Store(NewHeader(3, kMmFolderDraft), {"x"});
  ASSERT_TRUE(Exists("/data/mms/draft/2"));
  MessageHeader* h = nullptr;
  ASSERT_EQ(MM_RetrieveMessageHeader(id, &h), kMmOk);
  h->folder = kMmFolderOutbox;
  // The retrieved header is passed on to the modify call, which takes it over. It gets its release
  // routine beforehand and is not released here afterwards.
  h->release = FreeDynamicMessageHeader;
  Completions c{{Record}, {}};
  MM_ModifyMessageParamsAsync(&c.base, id, h);
  Pump();
  ASSERT_EQ(c.seen.size(), 1u);
  EXPECT_EQ(c.seen[0].first, ETSN_FileOpDone);
  EXPECT_FALSE(Exists("/data/mms/draft/2"));
  EXPECT_TRUE(Exists("/data/mms/outbox/2"));
  MessageHeaderList* list = nullptr;
  ASSERT_EQ(MM_ListMessagesByParam(&list, 0x2), kMmOk);
  EXPECT_EQ(list->count, 1u);
  list->release(list);
}

TEST_F(MessageStore, StartUpDropsWhatLostItsFiles) {
  Store(NewHeader(3, kMmFolderOutbox), {"o"});     // 2
  MessageHeader* in = NewHeader(3, kMmFolderInbox);
  // These two flags are set only so that the start can be seen to clear them once the body is
  // missing.
  in->retrieved = 1;
  in->readRemote = 1;
  Store(in, {"i"});                                  // 3
  Create(NewHeader(3, kMmFolderDraft));              // 4, no body: dropped
  Create(NewHeader(3, kMmFolderInbox));              // 5, a notification: kept
  // The bodies are removed behind the engine's back. An outbox message is useless without its body
  // and is dropped, while an inbox message falls back to a notification. That leaves 3 and 5.
  std::filesystem::remove(Host("/data/mms/outbox/2"));
  std::filesystem::remove(Host("/data/mms/inbox/3"));
  Reboot();
  uint32_t count = 0;
  MM_GetNumberOfMessages(&count);
  EXPECT_EQ(count, 2u);
  MessageHeader* h = nullptr;
  EXPECT_EQ(MM_RetrieveMessageHeader(2, &h), kMmNoSuchMessage);
  ASSERT_EQ(MM_RetrieveMessageHeader(3, &h), kMmOk);
  EXPECT_EQ(h->retrieved, 0);
  EXPECT_EQ(h->readRemote, 0);
  EXPECT_EQ(h->complete, 0);
  h->release(h);
  RetrievedMessage* m = nullptr;
  EXPECT_EQ(MM_RetrieveMessageComplete(&m, 3), kMmNoBody);
}

TEST_F(MessageStore, DamagedIndexes) {
  Create(NewHeader(3, kMmFolderInbox));
  Create(NewHeader(3, kMmFolderInbox));
  DAL_ApplicationUnInitialise();
  Bytes idx = File("/data/mms/inbox/1");
  Bytes three = idx;
  // The count is stored high byte first, so byte 3 is its lowest.
  three[3] = 3;  // says 3, holds 2
  Write("/data/mms/inbox/1", three);
  Boot();
  EXPECT_EQ(File("/data/mms/inbox/1"), idx) << "both kept, rewritten with count 2";
  DAL_ApplicationUnInitialise();
  // Of the first record, 40 - 6 = 34 of its 125 bytes remain. With nothing readable before the
  // cut, the store starts empty.
  Bytes cut(idx.begin(), idx.begin() + 40);  // the first record cut short
  Write("/data/mms/inbox/1", cut);
  Boot();
  EXPECT_EQ(File("/data/mms/inbox/1"), (Bytes{0, 0, 0, 0}));
  // Starts at 9 so that the 0 below can only have been written by the call.
  uint32_t count = 9;
  MM_GetNumberOfMessages(&count);
  EXPECT_EQ(count, 0u);
}

TEST_F(MessageStore, BodiesWithNoPartsOrBadLengths) {
  MessageBodyPartList* parts = CreateMessageBodyPartList();
  // The head alone: no parts, owner 7, nothing following. The body is read directly, so the index
  // needs no entry for it.
  Write("/data/mms/inbox/7", Bytes{0, 0, 0, 0, 0, 7, 0, 0, 0, 0});
  EXPECT_EQ(ReadMessageBody(parts, kMmFolderInbox, nullptr, 7), kMmOk);
  EXPECT_EQ(parts->count, 0u);
  // The part's head ends in the length 99, but one byte follows it.
  Write("/data/mms/inbox/8", Bytes{0, 1, 0, 0, 0, 8, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 'a'});
  EXPECT_EQ(ReadMessageBody(parts, kMmFolderInbox, nullptr, 8), kMmBadLength) << "a part longer than the file";
  FreeMessageBodyPartList(parts);
}

TEST(EngineTime, Conversions) {
  EngineDateTime d{};
  // 31536000 is 365 days of 86400 seconds, which leads from the start of 1970 to the start of
  // 1971.
  TIM_ConvertTimeStamp(&d, 31536000);
  EXPECT_EQ(d.year, 1971);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  uint32_t s = 0;
  // The first day after a 29 February: a missed leap day would shift the result by 86400 seconds.
  const EngineDateTime leap{2, 2024, 3, 1, 10, 20, 30, 0};
  TIM_ConvertDateToSeconds(&s, &leap);
  EXPECT_EQ(s, 1709288430u);
  TIM_ConvertTimeStamp(&d, s);
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.hour, 10);
  EXPECT_EQ(d.second, 30);
}

}  // namespace
