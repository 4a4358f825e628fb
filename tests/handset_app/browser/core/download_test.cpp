/*
 * Runs the downloader against a scripted server and checks its requests, its progress calls and
 * the release of the caller's handle. Start issues a request and Pump delivers the answers;
 * progress arrives in OnProgress, which copies it into the current Log, and OnRelease counts and
 * drops the user handle. The callbacks find the Log through a static pointer, so it has to be set
 * before a download starts and stay set until the download has ended or been cancelled.
 */
#include "handset_app/browser/core/api/download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/handset_app/browser/core/scripted_net.h"
#include "tests/handset_app/browser/core/wml_fixture.h"

namespace {

// One progress call, with the body copied out so that the checks do not depend on the packet's
// handle afterwards. In these tests a failed or cancelled download arrives with packet false, last
// 1 and success 0.
struct Progress {
  bool packet;
  uint32_t offset;
  std::string bytes;
  int last;
  int success;
};

struct Log {
  std::vector<Progress> calls;
  int released = 0;
  // Returns a reference to the pointer itself, which lets the fixture assign through the call.
  static Log*& Current() {
    static Log* current = nullptr;
    return current;
  }
};

void OnProgress(const BrowserDownloadPacket* packet, int last, int success, HZN32MID) {
  Progress p{packet != nullptr, 0, {}, last, success};
  if (packet != nullptr) {
    p.offset = packet->offset;
    // A packet may come without a body; the entry then keeps its offset and has empty bytes.
    if (packet->body != kNoMID) {
      p.bytes.assign(static_cast<const char*>(HZN32GetMIDData(packet->body)), HZN32GetMIDSize(packet->body));
    }
  }
  Log::Current()->calls.push_back(p);
}

void OnRelease(HZN32MID user) {
  ++Log::Current()->released;
  // Drops the use that Start's allocation created; otherwise the free-memory check in TearDown
  // would fail.
  HZN32MemDecUseCount(user);
}

// A file of `size` bytes served by ranges.
std::string File(size_t size) {
  std::string out(size, '\0');
  // 8192 is no multiple of 23 (356 * 23 + 4), so the second packet begins with e, not a, and a
  // repeated or misplaced packet changes the joined text.
  for (size_t k = 0; k < size; ++k) out[k] = static_cast<char>('a' + k % 23);
  return out;
}

class BrowserDownload : public WmlTest {
 protected:
  void SetUp() override {
    WmlTest::SetUp();
    net = std::make_unique<ScriptedNet>();
    Log::Current() = &log;
  }
  void TearDown() override {
    // Cancelling comes first because it can still call OnProgress and OnRelease, which need the
    // Log. Memory is compared with the baseline only after the network is gone too.
    BrowserDownloadCancel();
    net.reset();
    Log::Current() = nullptr;
    EXPECT_EQ(FreeAfterCompaction(), baseline);
    WmlTest::TearDown();
  }
  // Serves `file`, honouring a "Range: bytes=a-b" header.
  void Serve(const std::string& file, const char* type = "application/x-up-download") {
    // The file is captured by value, since callers pass temporaries that are gone before the
    // request is answered.
    net->responder = [file, type](const RecordedRequest& r) {
      ScriptedResponse response;
      response.contentType = type;
      std::string range = r.Header("Range");
      if (range == "<none>") {
        response.body = file;
        return response;
      }
      unsigned long first = 0;
      unsigned long last = 0;
      EXPECT_EQ(std::sscanf(range.c_str(), "bytes=%lu-%lu", &first, &last), 2) << range;
      response.status = 206;
      // Both range ends are inclusive, so bytes=0-8191 yields 8191 - 0 + 1 = 8192 bytes. For an
      // empty file, substr from 0 gives an empty body.
      response.body = file.substr(first, last - first + 1);
      return response;
    };
  }
  void Start(uint32_t offset, uint32_t length) {
    BrowserDownloadStart(MemNewStringMID("http://files/x.bin"), offset, length, OnProgress, nullptr, nullptr,
                         HZN32AllocMID(8, 0), OnRelease);
  }
  std::vector<std::string> Ranges() const {
    std::vector<std::string> out;
    for (const RecordedRequest& r : net->requests) out.push_back(r.Header("Range"));
    return out;
  }
  std::unique_ptr<ScriptedNet> net;
  Log log;
};

TEST_F(BrowserDownload, PacketsOf8192BytesByRange) {
  std::string file = File(20000);
  Serve(file);
  Start(0, 20000);
  net->Pump();
  // 20000 bytes split into 8192 + 8192 + 3616.
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=0-8191", "bytes=8192-16383", "bytes=16384-19999"}));
  for (const RecordedRequest& r : net->requests) {
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.kind, 5);
    EXPECT_EQ(r.cacheFlags & kCacheReload, kCacheReload);
  }
  ASSERT_EQ(log.calls.size(), 3u);
  std::string joined;
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(log.calls[k].packet);
    EXPECT_EQ(log.calls[k].success, 1);
    EXPECT_EQ(log.calls[k].last, k == 2 ? 1 : 0);
    EXPECT_EQ(log.calls[k].offset, k * 8192);
    joined += log.calls[k].bytes;
  }
  EXPECT_EQ(joined, file);
  // The user handle is released once for the whole download, not once per packet.
  EXPECT_EQ(log.released, 1);
  EXPECT_EQ(BrowserDownloadActive(), 0);
}

TEST_F(BrowserDownload, ShortAndUnsizedDownloadsAskOnceWithoutRange) {
  // 5000 bytes fit into one packet, and 0 means that the length is not known beforehand.
  const uint32_t lengths[] = {5000, 0};
  for (uint32_t length : lengths) {
    net->requests.clear();
    log.calls.clear();
    Serve(File(5000));
    Start(0, length);
    net->Pump();
    EXPECT_EQ(Ranges(), std::vector<std::string>{"<none>"}) << length;
    ASSERT_EQ(log.calls.size(), 1u) << length;
    EXPECT_EQ(log.calls[0].last, 1);
    EXPECT_EQ(log.calls[0].success, 1);
    EXPECT_EQ(log.calls[0].bytes.size(), 5000u);
  }
  // From an offset a short remainder is still asked for by range.
  net->requests.clear();
  Serve(File(20000));
  Start(100, 50);
  net->Pump();
  // The last byte asked for is 100 + 50 - 1 = 149.
  EXPECT_EQ(Ranges(), std::vector<std::string>{"bytes=100-149"});
}

TEST_F(BrowserDownload, OtherContentEmptyPacketsAndFailuresCancel) {
  struct Case {
    const char* type;
    size_t fileSize;
    int error;
  };
  // In turn: a wrong content type, the right type with an empty body, and a request that ends in
  // an error.
  const Case cases[] = {{"text/html", 20000, 0}, {"application/x-up-download", 0, 0}, {nullptr, 20000, 7}};
  for (const Case& c : cases) {
    // Also resets the release count, which is why every case expects exactly 1.
    log = Log{};
    Serve(File(c.fileSize), c.type != nullptr ? c.type : "");
    if (c.error != 0) {
      net->responder = [](const RecordedRequest&) {
        ScriptedResponse r;
        r.error = 7;
        return r;
      };
    }
    Start(0, 20000);
    net->Pump();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_FALSE(log.calls[0].packet);
    EXPECT_EQ(log.calls[0].last, 1);
    EXPECT_EQ(log.calls[0].success, 0);
    EXPECT_EQ(log.released, 1);
    EXPECT_EQ(BrowserDownloadActive(), 0);
  }
  // The content type's parameters and case do not matter.
  log = Log{};
  Serve(File(100), "Application/X-Up-Download; charset=x");
  Start(0, 100);
  net->Pump();
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].success, 1);
}

TEST_F(BrowserDownload, ASecondStartCancelsTheFirst) {
  Serve(File(20000));
  Start(0, 20000);
  // The first request is still unanswered because Pump has not run, so the next Start has
  // something to cancel.
  ASSERT_EQ(net->requests.size(), 1u);
  Start(0, 5000);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_FALSE(log.calls[0].packet);
  EXPECT_EQ(log.calls[0].success, 0);
  EXPECT_EQ(net->cancelled.size(), 1u);
  EXPECT_EQ(log.released, 1);
  net->Pump();
  // The cancelled request stays in the record, so the second download's request is at index 1.
  EXPECT_EQ(net->requests.size(), 2u);
  EXPECT_EQ(net->requests[1].Header("Range"), "<none>");
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[1].success, 1);
}

TEST_F(BrowserDownload, ARefusedRequestFailsTheDownload) {
  net->refuse = true;
  Start(0, 20000);
  // The failure is reported from within Start, before any Pump.
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].success, 0);
  EXPECT_EQ(BrowserDownloadActive(), 0);
}

}  // namespace
