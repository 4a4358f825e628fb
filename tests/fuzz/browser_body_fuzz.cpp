// libFuzzer target: received bodies on the kit's heap. The first byte picks
// the reader: 'g' or 'd' the gzip or deflate decoder over the rest cut in
// pieces at the second byte's stride; anything else the multipart reader
// (the boundary up to the first newline, then the body), with each part
// looked up by sequence, Content-ID and location. No handle outlives its
// input.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/net/multipart.h"
#include "handset_app/browser/net/request_defaults.h"
#include "tests/fuzz/seed_dir.h"

namespace {

// Being static, the area is allocated on the first call and then stays put, as the heap laid over
// it needs.
std::vector<uint32_t>& Area() {
  static std::vector<uint32_t> area(4 * 1024 * 1024 / 4);
  return area;
}

// The clear comes first, so that it cannot undo apiDepth. Inputs share this one heap, so each must
// give back what it took.
void HeapStart() {
  BrowserEarlyGlobalsClear();
  browser_early_globals.apiDepth = 1;
  HZN32InitHeap(Area().data(), static_cast<uint32_t>(Area().size() * 4));
}

// The text before the first newline is the boundary, here b1. The second part's Content-ID matches
// the start parameter that the target puts in the content type.
const char kMultipart[] =
    "b1\n--b1\r\nContent-Type: text/html\r\nContent-Location: thismessage:/\r\n\r\n<p>root</p>\r\n"
    "--b1\r\nContent-Type: image/gif\r\nContent-ID: <i1>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "R0lGODlhAQABAAAAACw=\r\n--b1--\r\n";
const uint8_t kGzip[] = {0x1f, 0x8b, 0x8,  0x0,  0x0,  0x0,  0x0,  0x0,  0x2,  0x3,  0xcb, 0x48, 0xcd, 0xc9,
                         0xc9, 0x57, 0xc8, 0x40, 0x90, 0x0,  0x80, 0x88, 0xf9, 0xe5, 0x11, 0x0,  0x0,  0x0};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  HeapStart();
  // The 'g' seed has a stride of 5, so the 28 bytes of kGzip arrive as five pieces of 5 bytes and
  // one of 3.
  WriteSeedsInto(*argc, *argv,
                 {std::string("g\x05") + std::string(reinterpret_cast<const char*>(kGzip), sizeof kGzip),
                  std::string("d\x03x\x9c\xcbH\xcd\xc9\xc9\x07\x00\x06,\x02\x15"), std::string("m") + kMultipart});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Both readings of the free bytes follow a compaction, so they can be compared for equality.
  HZN32CompactHeap(kHZN32CompactAll);
  uint32_t before = HZN32FreeBytes();
  if (data[0] == 'g' || data[0] == 'd') {
    // A stride of zero would keep the loop below from ever advancing.
    size_t stride = data[1] == 0 ? 1 : data[1];
    std::vector<const uint8_t*> pieces;
    std::vector<uint32_t> lengths;
    // With 9 bytes and a stride of 3, the pieces start at 2, 5 and 8 and are 3, 3 and 1 bytes
    // long. A 2-byte input gives no pieces.
    for (size_t at = 2; at < size; at += stride) {
      pieces.push_back(data + at);
      lengths.push_back(static_cast<uint32_t>(size - at < stride ? size - at : stride));
    }
    HZN32MID body = kNoMID;
    uint32_t status = reqman::ReqDecodeBytes(data[0] == 'g' ? "gzip" : "deflate", pieces.data(), lengths.data(),
                                             static_cast<int>(pieces.size()), &body);
    // Status 200 must come with a body, and any other status without one.
    if ((status == 200) != (body != kNoMID)) __builtin_trap();
    HZN32MemDecUseCount(body);
  } else {
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t cut = text.find('\n');
    // Nothing has been allocated on the kit's heap yet, so this return skips no release.
    if (cut == std::string::npos) return 0;
    std::string type = "multipart/related; boundary=\"" + text.substr(0, cut) + "\"; start=\"<i1>\"";
    HZN32MID doc = reqman::MultipartDocumentNew(type.c_str(), reinterpret_cast<const uint8_t*>(text.data()) + cut + 1,
                                                text.size() - cut - 1, "http://f.example/dir/");
    int count = reqman::MultipartCount(doc);
    if (count > static_cast<int>(reqman::kMultipartMaxParts)) __builtin_trap();
    // Parts count from 1, which leaves 0 to mean not found.
    for (int n = 1; n <= count; ++n) {
      std::string seq = "seq:" + std::to_string(n);
      if (reqman::MultipartFind(doc, seq.c_str()) != n) __builtin_trap();
      std::string location = reqman::MultipartPartLocation(doc, n);
      // Schemes are matched in any case.
      std::string lower = location;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      bool named = location.find(':') != std::string::npos && lower.rfind("thismessage:", 0) != 0 &&
                   lower.rfind("seq:", 0) != 0 && lower.rfind("cid:", 0) != 0;
      // Any nonzero part will do here, since two parts may carry the same location.
      if (named && reqman::MultipartFind(doc, location.c_str()) == 0) __builtin_trap();
      HZN32MID headers = kNoMID, body = kNoMID, where = kNoMID;
      reqman::MultipartPart(doc, n, &headers, &body, &where);
      HZN32MemDecUseCount(headers);
      HZN32MemDecUseCount(body);
      HZN32MemDecUseCount(where);
    }
    // An input need not contain either name, so these results go unchecked.
    reqman::MultipartFind(doc, "cid:i1");
    reqman::MultipartFind(doc, "thismessage:/");
    HZN32MemDecUseCount(doc);
  }
  // Every handle a reader made is released again.
  HZN32CompactHeap(kHZN32CompactAll);
  if (HZN32FreeBytes() != before) __builtin_trap();
  return 0;
}
