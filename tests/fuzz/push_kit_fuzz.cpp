// libFuzzer target: what the browser's push layer reads from outside, the
// first byte choosing the reader: an HTTP push request through the server
// layer's parser and the listener; a WSP Push PDU (the header iterator and
// the unpacking); user data segments (split at 0xFF 0xFE) through the UDH
// parser and the reassembly pool; a session-initiation body; a
// cache-operation document. The heap is checked after each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/push/push_apps.h"
#include "handset_app/browser/push/push_content.h"
#include "handset_app/browser/push/push_sms.h"
#include "platform/browserkit/http_server.h"
#include "tests/fuzz/seed_dir.h"

namespace {

// Allocated once as 32-bit words, which keeps the heap aligned; each input that is run zeroes it
// and builds a new heap in it.
std::vector<uint32_t> gArea(1024 * 1024 / 4);

template <size_t N>
std::string Seed(const char (&text)[N]) {
  // The length comes from the array, less the literal's closing NUL, so embedded NULs stay. Built
  // from a plain pointer, the first seed, which starts with \x00, would come out empty.
  return std::string(text, N - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The first byte of each seed, 0 to 4, is the case it reaches in the switch below.
  WriteSeedsInto(*argc, *argv,
                 {Seed("\x00POST /wappush HTTP/1.1\r\nContent-Length: 30\r\nX-Wap-Push-OTA-Version: 1.0\r\n\r\n"
                       "--b\r\nContent-Type: text/vnd.wap.si\r\n\r\nx"),
                  Seed("\x01\x01\x06\x05\xae\xaf\x82\xb4\x82\x42"),
                  Seed("\x02\x0b\x05\x04\x0b\x84\xc0\x02\x00\x03\x05\x02\x01" "ab\xff\xfe"
                       "\x0b\x05\x04\x0b\x84\xc0\x02\x00\x03\x05\x02\x02" "cd"),
                  Seed("\x03\x01\x00\x00\x0a\x09" "10.0.0.10\x01\x00"),
                  Seed("\x04\x03\x01\x6a\x00\xc5\x46\x05\x03http://x/\x00\x01\x01")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  BrowserEarlyGlobalsClear();
  browser_early_globals.apiDepth = 1;
  std::fill(gArea.begin(), gArea.end(), 0u);
  HZN32InitHeap(gArea.data(), static_cast<uint32_t>(gArea.size() * 4));
  const uint8_t* d = data + 1;
  const uint32_t n = static_cast<uint32_t>(size - 1);
  // The same byte also carries an option in its top bit, read by cases 0 and 2. Both can be chosen
  // together: 0x82 is 130, which gives case 0 with authorization required, and 0x84 is 132, which
  // gives case 2 with the bit set.
  switch (data[0] % 5) {
    case 0: {
      std::string buffer(reinterpret_cast<const char*>(d), n);
      httpsrv::Request req;
      size_t used = 0;
      if (httpsrv::ParseRequest(buffer, &req, &used) == httpsrv::ParseResult::kOk) {
        PushListenerSession session{};
        session.state = 1;
        session.authorizationRequired = (data[0] & 0x80) ? 1 : 0;
        session.user = "u";
        session.password = "p";
        PushHttpAnswer a = PushListenerHandle(&session, req.method, req.path, req.headers, req.body);
        (void)httpsrv::FormatResponse(a.status, a.headers, a.body, false);
      }
      break;
    }
    case 1: {
      WspBlock block{d, n};
      // The values are not used; the walk is there to make the iterator read every header that it
      // finds in the block.
      for (uint32_t desc = WspDescFirst(block); !WspDescIsNone(desc); desc = WspDescNext(block, desc)) {
        const uint8_t* v = nullptr;
        uint32_t len = 0;
        WspDescValue(block, desc, &v, &len);
      }
      HZN32MID headers = kNoMID, body = kNoMID;
      // A nonzero result means success, and the headers and body are then released here.
      if (WspPushUnpack(d, n, &headers, &body) != 0) {
        HeaderListFree(headers);
        HZN32MemDecUseCount(body);
      }
      break;
    }
    case 2: {
      SegPool pool;
      SegPoolInit(&pool, kSegBaseSize, kSegPerSegment);
      uint8_t source[kSmsSourceBytes] = {};
      uint32_t start = 0;
      // i runs up to n itself so that the piece after the last separator is added too. For "ab" FF
      // FE "cd", n is 6: the separator at 2 adds two octets from 0, and i == 6 adds two from 4.
      // With n 0, one empty segment is added.
      for (uint32_t i = 0; i <= n; ++i) {
        if (i == n || (i + 1 < n && d[i] == 0xFF && d[i + 1] == 0xFE)) {
          SegPoolAdd(&pool, d + start, i - start, (data[0] & 0x80) ? 2 : 0, source);
          while (pool.completeHead != -1) HZN32MemDecUseCount(SegPoolTake(&pool, nullptr));
          start = i + 2;
          // Together with the loop's own increment this steps over both separator octets.
          ++i;
        }
      }
      // Segments of messages that were never completed are still in the pool here, so it is reset
      // before the heap check.
      SegPoolReset(&pool);
      (void)PushSmsTest(d, n);
      break;
    }
    case 3: {
      std::vector<SiaContact> contacts;
      SiaParse(d, n, &contacts);
      break;
    }
    case 4: {
      HZN32MID headers = HeaderListSet(kNoMID, "Content-Type", "application/vnd.wap.coc");
      // The list returned by the first call is passed on, so both headers end up in one list.
      headers = HeaderListSet(headers, "X-Wap-Content-URI", "http://base.example/a/");
      HZN32MID body = HZN32AllocMID(n, 0);
      if (n > 0) std::memcpy(HZN32GetMIDData(body), d, n);
      CacheOpProcessWbxml(headers, body, kNoMID);
      break;
    }
  }
  // Every case ends in a break, so the check is reached whichever reader ran; a result of 0
  // aborts.
  if (HZN32CheckHeap() == 0) std::abort();
  return 0;
}
