// tools/mmc_server's scripted sessions played offline against the handset's
// device management: the server's encoder writes each document, the
// handset's reader runs it over a small settings store, and the server's
// decoder checks every status reply the handset posts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/net/devmgmt/mmc.h"

namespace {

// Settings as the object layer keeps them: writes pending until a commit.
std::map<std::string, std::string> gCommitted, gPending;
// Each submitted request is kept in order, and its position gives its handle: the first post is
// 101, the second 102.
std::vector<MmcRequest> gPosts;
std::vector<uint32_t> gTimers;
std::vector<std::string> gShown;
// A write of 64 characters is still taken; 65 gives kStsMMCBadData and leaves the pending map as
// it was.
constexpr size_t kValueLimit = 64;

// Drops one closing NUL, since values and names may carry it as part of the string: "yes\0"
// compares as "yes". An absent value reads as empty.
std::string Text(const std::optional<std::string>& v) {
  if (!v) return {};
  std::string s = *v;
  if (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

int16_t Access(MMCElement* e, int write) {
  const std::string name = Text(e->object);
  if (name == "browser:display.confirm") return MMCShowMessage(e, 1);
  if (name == "browser:display.message") return MMCShowMessage(e, 0);
  if (name == "browser:psa.idletime" && write) return MMCSetIdleTime(e);
  if (name == "phone:logo.image" && !write) {
    // A device object with a content type of its own: read by reference.
    e->valueref = MMCNewContentId() + '\0';
    e->headers = std::string("image/png") + '\0';
    e->value = std::string("\x89PNG logo bytes");
    e->flags |= kMMCFlagDeviceHeaders;
    return 0;
  }
  if (write) {
    if (Text(e->value).size() > kValueLimit) return kStsMMCBadData;
    gPending[name] = Text(e->value);
    return 0;
  }
  // Pending comes before committed, so a session reads back what it has just written, even before
  // the commit.
  auto p = gPending.find(name);
  if (p != gPending.end()) {
    e->value = p->second + '\0';
    return 0;
  }
  auto c = gCommitted.find(name);
  if (c == gCommitted.end()) return kStsMMCUnknownObject;
  e->value = c->second + '\0';
  return 0;
}

struct Step {
  std::string documentFile, documentType, user;
  bool none = false, page = false, end = false;
  std::vector<std::string> failures;
};

// Runs one step of the server's script and sorts its output by the first word of each line. The
// folder carries the state from step to step, so all the steps of one test must be given the same
// one.
Step RunStep(const std::string& script, const std::string& dir) {
  // stderr is folded into the pipe so that an error message from the script is parsed below and
  // ends up among the failures.
  const std::string cmd = std::string(HANDSET_PYTHON3) + " " HANDSET_SOURCE_DIR "/tools/mmc_server/mmc_server step " +
                          script + " --dir " + dir + " 2>&1";
  Step s;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    s.failures.push_back("cannot run " + cmd);
    return s;
  }
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream w(line);
    std::string word;
    w >> word;
    if (word == "document") {
      std::string file, type, twin;
      w >> file >> type >> twin;
      // A fourth word on the line, when there is one, names the file to load instead of the
      // second.
      s.documentFile = twin.empty() ? file : twin;
      s.documentType = type;
    } else if (word == "user") {
      w >> s.user;
    } else if (word == "none") {
      s.none = true;
    } else if (word == "page") {
      s.page = true;
    } else if (word == "end") {
      s.end = true;
    } else {
      // Any line with an unknown first word counts as a failure, a blank one included.
      s.failures.push_back(line);
    }
  }
  // The exit status is reported only when no line has already told what failed.
  if (rc != 0 && s.failures.empty()) s.failures.push_back("step exited with " + std::to_string(rc) + ": " + out);
  return s;
}

// A file that cannot be opened gives an empty entity, not an error here.
MmcDocument Load(const Step& s) {
  std::ifstream f(s.documentFile, std::ios::binary);
  MmcDocument d;
  d.entity = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(f),
                                                          std::istreambuf_iterator<char>());
  d.docFlags = kMmcDocTrusted;
  d.originalType = s.documentType;
  d.type = 2;
  return d;
}

class MmcServerPlay : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    MmcNeighboursReset();
    MMCContextClear();
    gCommitted = {{"browser:client.id", "lab-handset"}, {"browser:boot.url", "http://127.0.0.254:8080/"}};
    gPending.clear();
    gPosts.clear();
    gTimers.clear();
    gShown.clear();
    gMmcNeighbours.ElementAccess = Access;
    // Merges the pending writes over the committed settings; keys that were not written keep their
    // value.
    gMmcNeighbours.ObjectsCommit = []() -> int16_t {
      for (auto& [k, v] : gPending) gCommitted[k] = v;
      gPending.clear();
      return 0;
    };
    gMmcNeighbours.ObjectsRevert = []() -> int16_t {
      gPending.clear();
      return 0;
    };
    // The clock stands still, so nothing in a test depends on how long the server's steps take.
    gMmcNeighbours.Now = []() -> uint32_t { return 5000; };
    gMmcNeighbours.RequestSubmit = [](const MmcRequest& r) -> uint32_t {
      gPosts.push_back(r);
      return static_cast<uint32_t>(gPosts.size() + 100);
    };
    gMmcNeighbours.TimerSet = [](uint32_t ms) -> uint32_t {
      gTimers.push_back(ms);
      return 9;
    };
    gMmcNeighbours.ShowMessage = [](const std::string& text, int confirm) {
      // The suffix records which kind was shown: "?" for a confirmation, "!" for a plain message.
      gShown.push_back(text + (confirm ? "?" : "!"));
      return 1;
    };
    // mkdtemp writes the chosen name into its argument, so this has to be a writable array.
    char tmpl[] = "/tmp/mmc_play_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    MMCContextClear();
    MmcNeighboursReset();
    // With an error code passed in, a failed removal does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
};

// Each round asks the server for a document, hands it to the handset, plays the user's part, and
// stores the reply where the next step finds it. A script has to finish within ten steps, so at
// most nine documents can be answered.
TEST_P(MmcServerPlay, RepliesPassTheServersChecks) {
  const std::string script = std::string(HANDSET_SOURCE_DIR "/tools/mmc_server/scripts/") + GetParam() + ".script";
  uint32_t lastPost = 0;
  for (int k = 1; k <= 10; ++k) {
    Step s = RunStep(script, dir_);
    // A step that fails is judging the reply to the document before it, hence k - 1; document 0
    // means the first step itself failed.
    for (const auto& f : s.failures) ADD_FAILURE() << "document " << k - 1 << ": " << f;
    if (!s.failures.empty()) return;
    if (s.end || s.page) {
      MmcDocument page;
      page.type = 9;
      // The last reply still needs its response, with or without a page, before the session can be
      // checked as closed. lastPost is 0 when the script ends before any post.
      if (lastPost != 0) MMCStatusPostDone(lastPost, 200, s.page ? &page : nullptr, nullptr);
      EXPECT_EQ(MMCContext.sessionOpen, 0);
      EXPECT_TRUE(gPending.empty()) << "uncommitted writes survive the end";
      return;
    }
    ASSERT_FALSE(s.documentFile.empty());
    // Counted before delivery, because the handset may post from inside the call that hands it the
    // document.
    const size_t posts = gPosts.size();
    MmcDocument doc = Load(s);
    // Only the first document arrives on its own; each later one is the response to the previous
    // status post.
    if (k == 1)
      EXPECT_EQ(MMCDocumentArrived(doc, nullptr), 1);
    else
      MMCStatusPostDone(lastPost, 200, &doc, nullptr);
    if (s.user == "yes" || s.user == "no") {
      ASSERT_EQ(MMCConfirmPending(), 1);
      // The answer and the resumption are separate calls, and the reply is looked for only after
      // both.
      MMCConfirmAnswer(s.user == "yes" ? 1 : 0);
      MMCContinue();
    } else if (s.user == "timeout") {
      ASSERT_FALSE(gTimers.empty());
      // The timeout scripts must have asked for 1000 ms. The callback is then called directly, so
      // the test does not wait.
      EXPECT_EQ(gTimers.back(), 1000u);
      MMCTimeoutCallback(0);
    }
    if (s.none) {
      EXPECT_EQ(gPosts.size(), posts) << "the handset answered a document it should drop";
      return;
    }
    ASSERT_EQ(gPosts.size(), posts + 1) << "no status reply to document " << k;
    const MmcRequest& post = gPosts.back();
    EXPECT_EQ(post.kind, MmcRequest::kStatusPost);
    // Must match the handle RequestSubmit returned for this post: with one post stored, 101.
    lastPost = static_cast<uint32_t>(gPosts.size() + 100);
    // Both streams are temporaries, closed at the end of their statement, so the files are
    // complete when the next step runs.
    std::ofstream(dir_ + "/reply-" + std::to_string(k) + ".type") << post.contentType;
    std::ofstream(dir_ + "/reply-" + std::to_string(k) + ".body", std::ios::binary) << post.body;
  }
  ADD_FAILURE() << "the script did not end";
}

INSTANTIATE_TEST_SUITE_P(Scripts, MmcServerPlay,
                         ::testing::Values("read", "write-commit", "write-disconnect", "other-mmcid", "timeout",
                                           "confirm-yes", "confirm-no", "abort-rules", "open-session"),
                         [](const auto& info) {
                           std::string n = info.param;
                           // Test names may hold only letters, digits and underscores:
                           // "write-commit" becomes "write_commit".
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
