// libFuzzer target: received bytes through the presentation parser's
// resumable WSP value decoders and its charset converters, cut into pieces
// where the first byte says; the decoders must consume no more than given
// and the converters stay within their targets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/PP/wsp_values.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "tests/fuzz/seed_dir.h"

namespace {

alignas(16) uint8_t g_heap[kMmsClientHeapSize];

using TextDecoder = int (*)(const uint8_t*, uint32_t, uint8_t**, uint32_t*, uint32_t*);

void Text(TextDecoder decode, const uint8_t* d, uint32_t n, uint32_t cut) {
  uint8_t* buffer = nullptr;
  uint32_t written = 0;
  uint32_t used = 0;
  int r = decode(d, cut, &buffer, &written, &used);
  if (used > cut) std::abort();
  if (r == EEndOfBuffer) {
    r = decode(d + cut, n - cut, &buffer, &written, &used);
    if (used > n - cut) std::abort();
  }
  if (buffer != nullptr) {
    if (buffer[written] != 0) std::abort();
    MMS_MemMgr_Deallocate(buffer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MMS_MemMgr_Initialise(g_heap, sizeof(g_heap));
  WriteSeedsInto(*argc, *argv,
                 {std::string("\x02\x7f" "abc\x00\x81\x80\x00", 9),
                  std::string("\x03\xe2\x82\xac\xff\xfe\x41\x00\xc3\xa9", 10)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const uint8_t* d = data + 1;
  const uint32_t n = static_cast<uint32_t>(size - 1);
  const uint32_t cut = n == 0 ? 0 : data[0] % (n + 1);
  for (TextDecoder decode :
       {DecodeTextString, DecodeQuotedString, DecodeTextValue, DecodeExtensionMedia, DecodeTokenText})
    Text(decode, d, n, cut);
  uint32_t value = 0;
  uint32_t octets = 0;
  if (DecodeUintVar(d, cut, &value, &octets) == EEndOfBuffer) DecodeUintVar(d + cut, n - cut, &value, &octets);
  for (auto decode : {DecodeIntValue, DecodeLongInt}) {
    WspIntState state{};
    uint32_t used = 0;
    if (decode(d, cut, &state, &used) == EEndOfBuffer) decode(d + cut, n - cut, &state, &used);
    if (state.read > state.announced || state.announced > 30) std::abort();
  }
  // The converters into a target one character short of the worst case,
  // so that the full target is met too.
  std::vector<uint16_t> target(n > 0 ? n : 1);
  const uint32_t cap = n > 0 ? n - 1 : 0;
  uint32_t index = 0;
  Utf8Carry u8{};
  if (ConvertUTF8ToUCS2(d, cut, target.data(), &index, cap, &u8) == 0)
    ConvertUTF8ToUCS2(d + cut, n - cut, target.data(), &index, cap, &u8);
  if (index > cap) std::abort();
  index = 0;
  Utf16Carry u16{};
  if (ConvertUtf_16ToUCS2_MultipleParts(d, cut, target.data(), &index, cap, &u16) == 0)
    ConvertUtf_16ToUCS2_MultipleParts(d + cut, n - cut, target.data(), &index, cap, &u16);
  if (index > cap) std::abort();
  index = 0;
  Convert8BitToUCS2AndAppend(d, n, target.data(), &index, cap);
  if (index > cap) std::abort();
  std::vector<uint8_t> utf8(static_cast<size_t>(index) * 3 + 1);
  uint32_t written = 0;
  ConvertUCS2ToUtf_8(target.data(), index, utf8.data(), &written);
  if (written > index * 3) std::abort();
  return 0;
}
