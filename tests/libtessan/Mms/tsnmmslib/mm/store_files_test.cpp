// The store's files checked by a second reader (mms_store.py, plain struct
// from the file formats); stores that reader writes, repaired and cleaned
// up at start as a table; and a store whose writer is killed mid-change.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "tests/libtessan/Mms/tsnmmslib/mm/mm_fixture.h"
#include "tests/libtessan/Mms/tsnmmslib/mm/store_reader.h"

namespace {

using namespace mm_testing;
using handset_testing::ShowBody;
using handset_testing::ShowIndex;

// Adds the host path of the index, so that the second reader can open the file the engine wrote.
class StoreFiles : public MessageStore {
 protected:
  std::string Index() const { return Host("/data/mms/inbox/1"); }
};

TEST_F(StoreFiles, WhatTheEngineWritesTheReaderReads) {
  EXPECT_EQ(ShowIndex(Index()).count, 0) << "an empty store";
  // The three messages lie in different folders, yet their records share the one index in the
  // inbox directory, in order of creation.
  const int32_t bare = Create(NewHeader(3, kMmFolderDraft));
  MessageHeader* sms = NewHeader(0, kMmFolderInbox);
  sms->part.sms.address = Text("12345");
  const int32_t s = Create(sms);
  MessageHeader* full = NewHeader(5, kMmFolderOutbox);
  full->displayName = Text("Ann");
  full->part.mms.deliveryReport = 1;
  full->part.mms.subject = Text("Lunch");
  full->part.mms.to = Text("+4712/TYPE=PLMN");
  full->part.mms.contentType = Text("application/vnd.wap.multipart.related");
  full->part.mms.mmsVersion = 0x12;
  full->part.mms.priority = 0x81;
  full->sentStatus = 2;
  const int32_t f = Store(full, {"abc", "defgh"});

  const auto index = ShowIndex(Index());
  ASSERT_TRUE(index.malformed.empty()) << index.malformed;
  ASSERT_EQ(index.count, 3) << index.text;
  ASSERT_EQ(index.records.size(), 3u);
  const auto& r0 = index.records[0];
  EXPECT_EQ(r0.at("id"), std::to_string(bare));
  EXPECT_EQ(r0.at("length"), "125") << "an MMS record without texts";
  // The fields end at 115 and the length is 125, so the 10 bytes between them are the slack, which
  // must be zero.
  EXPECT_EQ(r0.at("fields_end"), "115");
  EXPECT_EQ(r0.at("slack_zero"), "true");
  const auto& r1 = index.records[1];
  EXPECT_EQ(r1.at("id"), std::to_string(s));
  EXPECT_EQ(r1.at("length"), "155") << "an SMS record with a 5-character address";
  EXPECT_EQ(r1.at("address"), "\"12345\"");
  EXPECT_EQ(r1.at("slack_zero"), "true");
  const auto& r2 = index.records[2];
  // Each text adds two bytes a character and no terminator: 3 in the name, 5 in the subject, 15 in
  // the recipient and 37 in the content type, 245 bytes in all with the 125.
  EXPECT_EQ(r2.at("length"), std::to_string(125 + 6 + 10 + 30 + 74)) << "the name and four texts";
  EXPECT_EQ(r2.at("reports"), "1") << "delivery report asked, read report not";
  EXPECT_EQ(r2.at("subject"), "\"Lunch\"");
  EXPECT_EQ(r2.at("to"), "\"+4712/TYPE=PLMN\"");
  // The reader prints numbers in decimal: 0x12 is 18, and the priority 0x81 is 129.
  EXPECT_EQ(r2.at("version"), "18");
  EXPECT_EQ(r2.at("priority"), "129");
  EXPECT_EQ(r2.at("sent_status"), "2");
  EXPECT_EQ(r2.at("date"), "[2,2026,5,1,12,0,0,0]");
  // A stored body is filed under the message's own id; an entry without a body has the key 0.
  EXPECT_EQ(r2.at("body_key"), std::to_string(f));
  EXPECT_EQ(r2.at("slack_zero"), "true");

  const auto body = ShowBody(Host("/data/mms/outbox/" + std::to_string(f)));
  ASSERT_TRUE(body.malformed.empty()) << body.malformed;
  EXPECT_EQ(body.head.at("total"), "28");
  EXPECT_EQ(std::filesystem::file_size(Host("/data/mms/outbox/" + std::to_string(f))), 38u);
  ASSERT_EQ(body.records.size(), 2u);
  EXPECT_EQ(body.records[1].at("data"), "6465666768");

  Reboot();
  MessageHeader* back = nullptr;
  ASSERT_EQ(MM_RetrieveMessageHeader(f, &back), kMmOk);
  EXPECT_EQ(back->part.mms.deliveryReport, 1);
  EXPECT_EQ(back->part.mms.readReport, 0);
  back->release(back);
}

// A store written by the reader's writer; the start keeps and drops its
// messages, repairs the index and writes it again.
struct StartCase {
  // The name also becomes part of the test's name, so it must stay unique after its punctuation is
  // replaced.
  const char* name;
  const char* spec;
  // The ids in list order, as the test compares whole vectors.
  std::vector<int32_t> kept;
};

// Flags of an MMS message in the inbox with every state byte clear, and of
// one in the outbox, complete, sent status 3.
#define INBOX_CLEAR "75781633"   // 0x4845601
// Both are string literals, not numbers, because they are pasted between the raw strings below to
// form one JSON text.
#define OUTBOX_SENT3 "77746690"  // 0x4A25202

// In the clean-up case, 3 and 6 go because an outbox or draft message needs its body. Message 5
// lost its body too, but stays in the inbox with its state cleared, and 7 turns from sent status 1
// to 3. In the damaged cases, a record whose length is too short ends the reading, so message 4
// behind it is lost as well. A record with id -1 is merely skipped, and the one after it is still
// read.
const StartCase kStartCases[] = {
    {"clean-up",
     R"({"index": [
          {"id": 2, "type": 3, "folder": 1, "flags": )" INBOX_CLEAR R"(, "subject": "note"},
          {"id": 3, "type": 3, "folder": 2, "body_key": 3, "complete": 1},
          {"id": 4, "type": 3, "folder": 3, "body_key": 4, "complete": 1, "name": "Draft"},
          {"id": 5, "type": 3, "folder": 1, "body_key": 5, "retrieved": 1, "complete": 1, "read_remote": 1,
           "flags": 33685568},
          {"id": 6, "type": 3, "folder": 3},
          {"id": 7, "type": 3, "folder": 2, "body_key": 7, "complete": 1, "sent_status": 1},
          {"id": 8, "type": 0, "folder": 1, "address": "+4455"}],
        "bodies": [{"folder": 3, "key": 4, "owner": 4, "parts": [[0, 1, "616263"]]},
                   {"folder": 2, "key": 7, "owner": 7, "parts": [[0, 1, "78"]]}],
        "expect": [{"id": 2}, {"id": 4},
                   {"id": 5, "body_key": 0, "retrieved": 0, "complete": 0, "read_remote": 0,
                    "flags": 75781697},
                   {"id": 7, "sent_status": 3, "flags": )" OUTBOX_SENT3 R"(}, {"id": 8}]})",
     {2, 4, 5, 7, 8}},
    {"count says 3, holds 2",
     R"({"index": [{"id": 2, "type": 3, "folder": 1}, {"id": 3, "type": 4, "folder": 1, "from": "x"}], "count": 3,
        "expect": [{"id": 2}, {"id": 3}]})",
     {2, 3}},
    {"a first record cut short",
     R"({"index": [{"id": 2, "type": 3, "folder": 1}], "truncate": 26, "expect": []})", {}},
    {"a later record cut short",
     R"({"index": [{"id": 2, "type": 3, "folder": 1}, {"id": 3, "type": 3, "folder": 1, "length": 40},
                   {"id": 4, "type": 3, "folder": 1}],
        "expect": [{"id": 2}]})",
     {2}},
    {"a record to skip",
     R"({"index": [{"id": -1, "type": 3, "folder": 1}, {"id": 9, "type": 3, "folder": 1}], "count": 1,
        "expect": [{"id": 9}]})",
     {9}},
};

class StartUp : public StoreFiles, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, KeepsDropsAndRewrites) {
  const StartCase& c = GetParam();
  // The engine must be down while the files are replaced, because it reads the index only at
  // start.
  DAL_ApplicationUnInitialise();
  // Besides the store, the writer leaves the index it expects after the start, built from the
  // "expect" list of the same spec.
  const auto w = handset_testing::WriteStore(root_.path(), c.spec);
  ASSERT_EQ(w.status, 0) << w.out << w.err;
  Boot();
  std::vector<int32_t> kept;
  for (const MessageNode* n = mm_message_list.first; n != nullptr; n = n->next) kept.push_back(n->header.id);
  EXPECT_EQ(kept, c.kept);
  const Bytes expected = File("/expected-index");
  // Comparing the file, and not just the list, shows that the repaired index was written back. An
  // empty expectation stands for the index of an empty store.
  EXPECT_EQ(File("/data/mms/inbox/1"), (expected.empty() ? Bytes{0, 0, 0, 0} : expected)) << "byte for byte";
}

INSTANTIATE_TEST_SUITE_P(Store, StartUp, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& i) {
                           std::string n;
                           // Test names may hold only letters, digits and underscores, so "a
                           // record to skip" becomes "a_record_to_skip".
                           for (const char* p = i.param.name; *p != '\0'; ++p) n += std::isalnum(*p) ? *p : '_';
                           return n;
                         });

// A child changing the store is killed once it has reported `after` changes
// as done; the lines it printed by then.
std::vector<std::string> KillAfter(const std::string& root, const char* mode, int after) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the write end of the pipe, so its "done" lines arrive
  // here.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string program = MMS_STORE_CHURN;
  std::vector<char*> args = {const_cast<char*>(program.c_str()), const_cast<char*>(root.c_str()),
                             const_cast<char*>(mode), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its own copy of the write end. While it is open, the reading loop
  // after the kill would not see the end of the pipe and would wait forever.
  close(fds[1]);
  std::vector<std::string> lines;
  // posix_spawn returns its error directly. The empty result then fails the caller's check on the
  // number of lines.
  if (rc != 0) {
    close(fds[0]);
    return lines;
  }
  FILE* in = fdopen(fds[0], "r");
  char line[128];
  int done = 0;
  // Other lines, such as "started", are kept but not counted. The loop also ends if the child
  // exits early.
  while (done < after && std::fgets(line, sizeof line, in) != nullptr) {
    lines.emplace_back(line);
    if (lines.back().rfind("done ", 0) == 0) ++done;
  }
  // SIGKILL cannot be caught, so the child gets no chance to finish a write. Lines already in the
  // pipe are still read afterwards, because those changes were reported as done too.
  kill(pid, SIGKILL);
  while (std::fgets(line, sizeof line, in) != nullptr) lines.emplace_back(line);
  std::fclose(in);
  int status = 0;
  // Waiting again after an interrupting signal makes sure that the child is gone before the caller
  // looks at the store.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return lines;
}

class KilledWriter : public StoreFiles, public ::testing::WithParamInterface<const char*> {};

TEST_P(KilledWriter, LosesNeitherTheOldNorTheNewStore) {
  DAL_ApplicationUnInitialise();
  size_t done = 0;
  // The rounds share one root, so each child starts on what the killed one before it left behind.
  for (int after : {2, 5, 9}) {
    SCOPED_TRACE("killed after " + std::to_string(after));
    const auto lines = KillAfter(root_.path(), GetParam(), after);
    size_t printed = 0;
    for (const std::string& l : lines) printed += l.rfind("done ", 0) == 0 ? 1 : 0;
    ASSERT_GE(printed, static_cast<size_t>(after)) << "the child did not get that far";
    done += printed;
    const auto index = ShowIndex(Index());
    ASSERT_TRUE(index.malformed.empty()) << index.malformed;
    const size_t count = index.records.size();
    // One more record than reported is allowed: the kill can fall between the index reaching flash
    // and the line being printed. After 2 reported changes, 2 or 3 records are right.
    EXPECT_TRUE(count == done || count == done + 1) << count << " records after " << done << " reported";
    // The next round counts from what is really stored, so an unreported message is not taken for
    // a new one.
    done = count;
    for (const auto& r : index.records) {
      // In "index" mode the entries have no body. They are inbox entries, which the start keeps as
      // notifications, so the last check holds for them as well.
      if (r.at("body_key") == "0") continue;
      const auto body = ShowBody(Host("/data/mms/draft/" + r.at("body_key")));
      ASSERT_TRUE(body.malformed.empty()) << "body " << r.at("body_key") << ": " << body.malformed;
      ASSERT_EQ(body.records.size(), 1u);
      // An index record must not refer to a body that was only partly written, so the one part has
      // to have its full length.
      EXPECT_EQ(body.records[0].at("length"), "60000");
    }
  }
  // The start drops draft messages whose body is missing, so an equal count also shows that the
  // bodies were found.
  Boot();
  EXPECT_EQ(mm_message_list.count, done) << "the engine keeps every message the reader saw";
}

// The parameter is passed unchanged to the child as its mode argument.
INSTANTIATE_TEST_SUITE_P(Store, KilledWriter, ::testing::Values("index", "body"));

}  // namespace
