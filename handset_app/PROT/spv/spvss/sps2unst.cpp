// SPS's USSD side: the MMI's answers and the USSD string formatting.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/spvss/sps_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/trace/trace.h"

namespace sps {

// The answers go to the network side when a dialogue is open; this handset
// has none, so they end here.
const RtkTransition* sps2_1UnstructuredResponse(RtkReceived*) {
  Called("sps2_1UnstructuredResponse");
  return nullptr;
}

const RtkTransition* sps2_3UnstructuredNotifyResponse(RtkReceived*) {
  Called("sps2_3UnstructuredNotifyResponse");
  return nullptr;
}

const RtkTransition* sps2_2UnstructuredReject(RtkReceived*) {
  Called("sps2_2UnstructuredReject");
  if (g.ussd_dialogue == 0) {
    g.ussd_dialogue = 0xFF;
    return nullptr;
  }
  upv2_0SpvTrace("\n\t\tSPS - Unique or second negative response is received");
  return nullptr;
}

}  // namespace sps

namespace {

size_t FormatDefault(const char* text, uint8_t* out, size_t size) {
  const size_t length = std::min(std::strlen(text), std::min<size_t>(size - 2, 255));
  out[0] = 0;
  out[1] = static_cast<uint8_t>(length);
  std::memcpy(out + 2, text, length);
  return length + 2;
}

size_t FormatPacked(const char* text, uint8_t* out, size_t size) {
  char padded[kSsUssdSize + 2] = {};
  const size_t count = std::min(std::strlen(text), kSsUssdSize);
  std::memcpy(padded, text, count);
  // A carriage return fills the last octet of a multiple of 7 septets.
  if (count > 0 && count % 7 == 0) padded[count] = '\r';
  out[0] = 1;
  out[1] = 0x0F;
  upv6_2PCCFormattoAllGsmFormats(0, reinterpret_cast<const uint8_t*>(padded), out + 3, size - 3);
  const size_t octets = std::min((count * 7 + 7) / 8, size - 3);
  out[2] = static_cast<uint8_t>(octets);
  return octets + 3;
}

}  // namespace

size_t sps2_104FormatUssd(uint8_t coding, const char* text, uint8_t* out, size_t size) {
  if (text == nullptr || out == nullptr || size < 3) return 0;
  if (coding == 0) return FormatPacked(text, out, size);
  if (coding == 1 || coding == 255) return FormatDefault(text, out, size);
  din3_0GeneralDefense(DIN3_BLOCKING, 0x6B026800);
  return 255;
}
