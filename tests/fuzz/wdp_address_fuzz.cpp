// libFuzzer target: WDP address records as the porting layer may report
// them: the IPv4 and pair extractions, the phone-number decoder and the text
// form over any 30 bytes; then the digit codecs over the rest as text,
// round-tripped where they encode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "handset_app/browser/net/wdp_address.h"
#include "tests/fuzz/seed_dir.h"

// Lays the front of the input over one address record and runs the extractors, the phone decoder
// and the formatter on it. Bytes beyond the record become text for the two digit codecs, first
// encoded and decoded back, then given raw to the decoders, whose results are ignored there. Only
// a broken promise, such as a missing terminator or a changed round trip, aborts.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("\x04\x00\x23\xf0\x0a\x2c\x01\x32", 8) + std::string(22, '\0') + "4711",
                  std::string("\x04\x03\x0b\x84\x04\x91\x74\x11", 8) + std::string(22, '\0') + "0*#1",
                  std::string("\x04\x04\x0b\x84\x03\x43\x21\x0b", 8) + std::string(22, '\0')});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WdpAddress wdp{};
  // A short input fills only the front of the record and the rest stays zero.
  std::memcpy(&wdp, data, size < sizeof wdp ? size : sizeof wdp);
  IpEndpoint ep{};
  IpEndpointPair pair{};
  WDP2IP(&ep, &wdp);
  WdpToIpEndpoint(&ep, &wdp);
  WdpToIpPair(&pair, &wdp);
  PhoneAddress phone{};
  // The search is bounded by the array, so an unterminated number is caught without reading past
  // it.
  if (WdpDecodePhoneAddress(&phone, &wdp) && std::memchr(phone.digits, 0, sizeof phone.digits) == nullptr) std::abort();
  char text[100];
  WdpFormat(&wdp, text, sizeof text);
  if (std::memchr(text, 0, sizeof text) == nullptr) std::abort();
  // The room runs from 1 to 17 bytes: an input of 34 bytes gives 1, which tests the smallest
  // buffer.
  WdpFormat(&wdp, text, 1 + (size % 17));
  WdpAddress copy = wdp;
  // The conversion changes its argument, so it works on a copy and the old length stays for
  // comparison.
  if (WdpIPv4ToPairForm(&copy) && copy.addrLen != wdp.addrLen + 2) std::abort();

  if (size <= sizeof wdp) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + sizeof wdp), size - sizeof wdp);
  // The encoders take C strings, so the text stops at its first NUL, or runs whole if there is
  // none.
  const std::string digits = rest.substr(0, rest.find('\0'));
  uint8_t bytes[16];
  size_t n = 0;
  char back[40];
  if (digits.size() <= 30 && DigitsToBcd(digits.c_str(), bytes, sizeof bytes, &n)) {
    if (!BcdToDigits(bytes, n, static_cast<int>(digits.size()), back, sizeof back) || digits != back) std::abort();
  }
  if (digits.size() <= 30 && DialStringToDtmf(digits.c_str(), bytes, sizeof bytes, &n)) {
    if (!DtmfToDialString(bytes, n, back, sizeof back) || digits != back) std::abort();
  }
  (void)BcdToDigits(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), static_cast<int>(rest.size() % 40),
                    back, sizeof back);
  (void)DtmfToDialString(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), back, sizeof back);
  return 0;
}
