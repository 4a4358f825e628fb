// The MMS engine's message store on a handset booted whole by
// tools/run-handset: process 42 starts the engine (its start line, and its
// posts traced once the debug shell turns the MMS traces on) and a first
// boot writes the empty index; a store written by the test's own writer
// (mms_store.py, plain struct from the file formats) is cleaned up at start
// and its index written again byte for byte; a handset program killed while
// the index is being rewritten boots again with its store whole.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/own_address.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

using handset_testing::ReadWholeFile;

constexpr char kStarted[] = "MMS: the engine started with 0";

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class MmsStoreRun : public ::testing::Test {
 protected:
  std::vector<std::string> Args(const std::string& script) {
    std::ofstream(dir_.path() + "/script") << script;
    return {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset", "--no-build", "--root", Root(),
            "--call-server", "--state", dir_.path() + "/state", "--script", dir_.path() + "/script", "--address",
            handset_testing::OwnAddress()};
  }
  bool Run(const std::string& script) {
    if (!dir_.ok()) return false;
    const handset_testing::RunResult r = handset_testing::RunProgram(Args(script), dir_.path());
    out_ = r.out + r.err;
    return r.status == 0;
  }
  std::string Root() const { return dir_.path() + "/root"; }
  // What the handset program and run-handset printed, while they run: a
  // run's standard output (RunProgram's and Background's file).
  std::string Output() const { return dir_.path() + "/stdout"; }
  std::string Log() const { return ReadWholeFile(Output()); }
  std::string WaitFor(const std::string& text) const { return "wait-in " + Output() + " " + text + "\n"; }
  std::string Index() const { return ReadWholeFile(Root() + "/data/mms/inbox/1"); }
  // The reader's lines for the index: "count N", then a record a line.
  std::string ShowIndex() {
    const auto r = handset_testing::RunProgram({"python3", MMS_STORE_PY, "show-index", Root() + "/data/mms/inbox/1"},
                                               dir_.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.out;
  }

  handset_testing::TempDir dir_{"e2e-mms-store"};
  std::string out_;
};

TEST_F(MmsStoreRun, TheEngineStartsAndAFirstBootWritesAnEmptyIndex) {
  ASSERT_TRUE(Run(WaitFor(kStarted))) << out_;
  EXPECT_EQ(Index(), std::string(4, '\0'));
  // Again, with the MMS traces and the engine's log (trace 43) on: two
  // notifications into the inbox.
  ASSERT_TRUE(Run(WaitFor(kStarted) + "upvprint\nprinton MMS\nprinton MMSPCI\nmmsstore add 2\n" +
                  WaitFor("mmsstore: entry 3 written")))
      << out_;
  const std::string log = Log();
  EXPECT_NE(log.find("POSTING EVENT:ETSN_MM_OpDone(22529)"), std::string::npos) << log;
  EXPECT_NE(log.find("POSTING EVENT:ETSN_FileOpDone(31745)"), std::string::npos) << log;
  const std::string index = ShowIndex();
  EXPECT_NE(index.find("count 2\n"), std::string::npos) << index;
  EXPECT_NE(index.find("id=3 type=3 folder=1"), std::string::npos) << index;
}

TEST_F(MmsStoreRun, AStoreIsCleanedUpAtStartAndItsIndexWrittenAgain) {
  // A first boot makes the root folder; the store is written over it.
  ASSERT_TRUE(Run(WaitFor(kStarted))) << out_;
  // An inbox notification without body, an outbox message whose body is
  // gone, a draft with its body.
  const std::string layout = R"({"index": [
      {"id": 2, "type": 3, "folder": 1, "flags": 75781633, "from": "+4930111/TYPE=PLMN", "subject": "Hi",
       "url": "http://mms.example.net/m/2"},
      {"id": 3, "type": 4, "folder": 2, "body_key": 3, "complete": 1, "to": "+4930222/TYPE=PLMN"},
      {"id": 4, "type": 3, "folder": 3, "body_key": 4, "complete": 1, "name": "Draft", "subject": "Plan"}],
    "bodies": [{"folder": 3, "key": 4, "owner": 4, "parts": [[0, 1, "3c736d696c3e"], [0, 2, "4869"]]}],
    "expect": [{"id": 2}, {"id": 4}]})";
  std::ofstream(dir_.path() + "/layout.json") << layout;
  const auto w = handset_testing::RunProgram({"python3", MMS_STORE_PY, "write-store", Root(), dir_.path() + "/layout.json"},
                                             dir_.path());
  ASSERT_EQ(w.status, 0) << w.out << w.err;
  const std::string body = ReadWholeFile(Root() + "/data/mms/draft/4");
  ASSERT_TRUE(Run(WaitFor(kStarted))) << out_;
  const std::string expected = ReadWholeFile(Root() + "/expected-index");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Index(), expected) << "the outbox message left out, the others byte for byte\n" << ShowIndex();
  EXPECT_EQ(ReadWholeFile(Root() + "/data/mms/draft/4"), body) << "the draft's body kept";
}

TEST_F(MmsStoreRun, AProgramKilledDuringARewriteBootsWithItsStoreWhole) {
  ASSERT_TRUE(dir_.ok());
  const std::string mark = dir_.path() + "/mark";
  handset_testing::Background run(Args(WaitFor(kStarted) + "mmsstore add 1000\nwait-in " + mark + " restarted\n"),
                                  Output());
  ASSERT_TRUE(run.running());
  // Once 40 entries are written the handset program is killed mid-chain:
  // every entry is one rewrite of the index.
  bool killed = false, restarted = false;
  for (int i = 0; i < 1200 && !restarted && !run.Ended(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string log = Log();
    if (!killed && log.find("mmsstore: entry 41 written") != std::string::npos) {
      const std::string boot = ReadWholeFile(Root() + "/boot.pid");
      std::istringstream children(ReadWholeFile("/proc/" + std::to_string(std::atoi(boot.c_str())) + "/task/" +
                                                std::to_string(std::atoi(boot.c_str())) + "/children"));
      for (pid_t p = 0; children >> p;) {
        std::string cmd = ReadWholeFile("/proc/" + std::to_string(p) + "/cmdline");
        for (char& c : cmd) c = c == '\0' ? ' ' : c;
        if (cmd.find("--root " + Root()) != std::string::npos && kill(p, SIGKILL) == 0) killed = true;
      }
      ASSERT_TRUE(killed) << "no handset program under boot " << boot;
    }
    // The program's own lines, not run-handset's echo of the wait.
    if (killed && Occurrences(log, std::string("\n") + kStarted) >= 2) restarted = true;
  }
  std::ofstream(mark) << "restarted\n";
  EXPECT_EQ(run.Wait(), 0) << Log();
  ASSERT_TRUE(restarted) << "the program did not start again\n" << Log();
  // The highest entry reported written before the kill: the store holds
  // it and every one before it, each once, and nothing torn.
  const std::string log = Log();
  long reported = 0;
  for (size_t at = log.find("mmsstore: entry "); at != std::string::npos; at = log.find("mmsstore: entry ", at + 1)) {
    reported = std::max(reported, std::atol(log.c_str() + at + 16));
  }
  EXPECT_GE(reported, 41) << log;
  const std::string index = ShowIndex();
  ASSERT_EQ(index.find("malformed"), std::string::npos) << index;
  const long count = std::atol(index.c_str() + index.find("count ") + 6);
  EXPECT_GE(count, reported - 1) << "entries reported written are lost";
  EXPECT_EQ(static_cast<long>(Occurrences(index, "record ")), count);
  for (long id = 2; id < count + 2; ++id) {
    EXPECT_EQ(Occurrences(index, " id=" + std::to_string(id) + " "), 1u) << id;
  }
}

}  // namespace
