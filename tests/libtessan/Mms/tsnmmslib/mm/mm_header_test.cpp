// Header fields by message id: the one engine-wide update, its setters and
// commit, and the getters.
#include "libtessan/Mms/tsnmmslib/mm/mm_header.h"

#include "tests/libtessan/Mms/tsnmmslib/mm/mm_fixture.h"
#include "tests/libtessan/Mms/tsnmmslib/mm/store_reader.h"

namespace {

using namespace mm_testing;

// A counted string the setter takes by value: its text on the heap, its
// release routine counting the calls.
int g_released = 0;
void CountRelease(void* s) {
  ++g_released;
  FreeMSafeString(s);
}
MSafeString Counted(const char* text) {
  uint16_t* t = Text(text);
  // The length counts bytes, not characters, and includes the terminator: "Hello" gives 2 * 5 + 2
  // = 12.
  return MSafeString{CountRelease, static_cast<uint16_t>(2 * std::strlen(text) + 2), t};
}

std::u16string Got(const MSafeString& s) {
  return s.text == nullptr ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(s.text));
}

// Starts each test with one MMS entry (type 3) and one SMS entry (type 0), both in the inbox and
// both without a body. The MMS entry is created first, so it is the first record of the index.
class HeaderUpdate : public MessageStore {
 protected:
  void SetUp() override {
    MessageStore::SetUp();
    // The counter is global to the process, so counts from an earlier test would otherwise carry
    // over.
    g_released = 0;
    mms_ = Create(NewHeader(3, kMmFolderInbox));
    MessageHeader* sms = NewHeader(0, kMmFolderInbox);
    sms->part.sms.address = Text("555");
    sms_ = Create(sms);
  }
  int32_t mms_ = 0, sms_ = 0;
};

TEST_F(HeaderUpdate, OneUpdateInTheWholeEngine) {
  EXPECT_EQ(MM_UtilSetRead(mms_, 1), kMmNoUpdate) << "none open";
  EXPECT_EQ(MM_BeginUpdateHeader(99), kMmNoSuchMessage);
  ASSERT_EQ(MM_BeginUpdateHeader(sms_), kMmOk);
  EXPECT_EQ(MM_BeginUpdateHeader(mms_), kMmNoUpdate) << "a second begin";
  EXPECT_EQ(MM_UtilSetRead(mms_, 1), kMmNoSuchMessage) << "another message's update is open";
  EXPECT_EQ(MM_UtilSetMmsSubject(sms_, Counted("x")), kMmNoUpdate) << "an MMS field of an SMS message";
  EXPECT_EQ(g_released, 1) << "the caller's text is consumed all the same";
  EXPECT_EQ(MM_UtilSetRead(sms_, 1), kMmOk);
  EXPECT_EQ(MM_CancelUpdateHeader(sms_), kMmOk);
  EXPECT_EQ(MM_CancelUpdateHeader(sms_), kMmNoUpdate);
  // The value set before the cancel is read back from the entry itself: the setters write straight
  // into it, and the cancel only ends the update.
  uint8_t read = 0;
  EXPECT_EQ(MM_UtilGetRead(sms_, &read), kMmOk);
  EXPECT_EQ(read, 1) << "a cancel keeps what was set";
}

TEST_F(HeaderUpdate, GettersOfEveryKind) {
  MSafeString s{};
  EXPECT_EQ(MM_UtilGetMmsSubject(mms_, &s), kMmOk);
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.text, nullptr);
  uint32_t folder = 0;
  EXPECT_EQ(MM_UtilGetFolder(sms_, &folder), kMmOk) << "the folder of an SMS message";
  EXPECT_EQ(folder, kMmFolderInbox);
  EXPECT_EQ(MM_UtilGetName(sms_, &s), kMmNoSuchMessage) << "the name is an MMS field";
  // The unknown id has to be reported before the null destination is touched.
  EXPECT_EQ(MM_UtilGetRead(42, nullptr), kMmNoSuchMessage);
  ASSERT_EQ(MM_BeginUpdateHeader(mms_), kMmOk);
  EXPECT_EQ(MM_UtilSetMmsPriority(mms_, 0x00010002), kMmOk);
  uint16_t priority = 0;
  EXPECT_EQ(MM_UtilGetMmsPriority(mms_, &priority), kMmOk);
  EXPECT_EQ(priority, 2) << "the low 16 bits";
  const EngineDateTime when{2, 2027, 1, 4, 9, 30, 0, 0};
  EXPECT_EQ(MM_UtilSetMmsDownloadDate(mms_, &when), kMmOk);
  EngineDateTime back{};
  EXPECT_EQ(MM_UtilGetMmsDownloadDate(mms_, &back), kMmOk);
  EXPECT_EQ(std::memcmp(&back, &when, sizeof when), 0);
  EXPECT_EQ(MM_UtilSetMmsSubject(mms_, Counted("Hello")), kMmOk);
  EXPECT_EQ(MM_UtilGetMmsSubject(mms_, &s), kMmOk);
  EXPECT_EQ(Got(s), u"Hello");
  EXPECT_EQ(s.length, 12) << "bytes with the terminator";
  // The getter's string brings its own release routine. It must run before s is filled again
  // below, and it does not go through CountRelease.
  s.release(&s);
  EXPECT_EQ(MM_UtilSetMmsSubject(mms_, MSafeString{CountRelease, 0, nullptr}), kMmOk);
  EXPECT_EQ(MM_UtilGetMmsSubject(mms_, &s), kMmOk);
  EXPECT_EQ(s.text, nullptr) << "an empty counted string leaves the field empty";
  MSafeString never = Counted("never");
  EXPECT_EQ(MM_UtilSetMmsDeliveryTime(mms_, never), kMmOk);
  // The two calls come from the subject setter, one for "Hello" and one for the string with null
  // text. The delivery time setter adds none, so the caller still owns that string and frees it
  // next, past the counter.
  EXPECT_EQ(g_released, 2) << "the delivery time's string is not released";
  FreeMSafeString(&never);
  EXPECT_EQ(MM_CancelUpdateHeader(mms_), kMmOk);
}

TEST_F(HeaderUpdate, CommitRewritesTheIndex) {
  Completions c{{Record}, {}};
  // A commit reports failure through a completion event, not a return value, so nothing can be
  // checked until Pump has run.
  MM_CommitUpdateHeaderAsync(&c.base, mms_);
  ASSERT_EQ(MM_BeginUpdateHeader(mms_), kMmOk);
  // Only the update of mms_ is open here, so a commit naming sms_ has to fail and leave that
  // update as it was. The setters further down depend on this.
  MM_CommitUpdateHeaderAsync(&c.base, sms_);
  Pump();
  ASSERT_EQ(c.seen.size(), 2u);
  EXPECT_EQ(c.seen[0], (std::pair<uint32_t, DalValue>{ETSN_OpError, 0x08C00324})) << "none open";
  EXPECT_EQ(c.seen[1], (std::pair<uint32_t, DalValue>{ETSN_OpError, 0x08C00320})) << "another id";
  c.seen.clear();
  EXPECT_EQ(MM_UtilSetMmsFrom(mms_, Counted("+4711")), kMmOk) << "the update is still open";
  EXPECT_EQ(MM_UtilSetMmsSentStatus(mms_, 2), kMmOk);
  MM_CommitUpdateHeaderAsync(&c.base, mms_);
  // There is no Pump between the commit and this call: the update is closed within the commit
  // call, before its completion arrives.
  EXPECT_EQ(MM_UtilSetRead(mms_, 1), kMmNoUpdate) << "the commit closes the update";
  Pump();
  ASSERT_EQ(c.seen.size(), 1u);
  EXPECT_EQ(c.seen[0], (std::pair<uint32_t, DalValue>{ETSN_FileOpDone, static_cast<DalValue>(mms_)}));
  const auto index = handset_testing::ShowIndex(Host("/data/mms/inbox/1"));
  // Both entries of SetUp share the one index file, and a commit writes it out whole, so the
  // untouched SMS record must be there too.
  ASSERT_EQ(index.records.size(), 2u) << index.text;
  EXPECT_EQ(index.records[0].at("from"), "\"+4711\"");
  EXPECT_EQ(index.records[0].at("update_type"), "3");
  EXPECT_EQ(index.records[0].at("sent_status"), "2");
  EXPECT_EQ(std::stoul(index.records[0].at("flags")) & 0x100000u, 0x100000u) << "the flags rebuilt";
}

TEST_F(HeaderUpdate, FolderMovesTheBody) {
  const int32_t id = Store(NewHeader(3, kMmFolderDraft), {"x"});
  ASSERT_EQ(MM_BeginUpdateHeader(id), kMmOk);
  // The body file moves inside the setter, with neither a commit nor a Pump, which is why the
  // files are checked straight away.
  EXPECT_EQ(MM_UtilSetFolder(id, kMmFolderOutbox), kMmOk);
  EXPECT_FALSE(Exists("/data/mms/draft/" + std::to_string(id)));
  EXPECT_TRUE(Exists("/data/mms/outbox/" + std::to_string(id)));
  // A move that fails keeps the folder.
  std::filesystem::remove(Host("/data/mms/outbox/" + std::to_string(id)));
  // With the body file gone from the outbox there is nothing to move. The entry must then stay at
  // the outbox, or it would name a folder that its body never reached.
  EXPECT_NE(MM_UtilSetFolder(id, kMmFolderInbox), kMmOk);
  uint32_t folder = 0;
  MM_UtilGetFolder(id, &folder);
  EXPECT_EQ(folder, kMmFolderOutbox);
  MM_CancelUpdateHeader(id);
}

TEST_F(HeaderUpdate, ACommitAfterTheMessageWentIsAnError) {
  Completions c{{Record}, {}};
  ASSERT_EQ(MM_BeginUpdateHeader(mms_), kMmOk);
  // The deletion is accepted although an update of the same message is open. The entry is gone at
  // once, so the commit that follows no longer finds its id.
  ASSERT_EQ(MM_DeleteMessageAsync(&c.base, mms_), kMmOk);
  MM_CommitUpdateHeaderAsync(&c.base, mms_);
  Pump();
  ASSERT_EQ(c.seen.size(), 2u);
  // The commit's error comes before the deletion's index close completes.
  EXPECT_EQ(c.seen[0], (std::pair<uint32_t, DalValue>{ETSN_OpError, 0x08C00320}));
  // The deletion completes with the value 1, not with the id of the deleted message.
  EXPECT_EQ(c.seen[1], (std::pair<uint32_t, DalValue>{ETSN_FileOpDone, 1}));
}

}  // namespace
