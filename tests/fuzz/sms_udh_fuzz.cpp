// libFuzzer target: a user-data header walked from an exact-size copy, so
// that any read past it is caught, then the same bytes as a packet's user
// data through the classification and the text decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/sms/sms_read.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("\x05\x00\x03\x42\x03\x02", 6), std::string("\x06\x08\x04\x12\x34\x04\x01", 7),
                  std::string("\x06\x05\x04\x0B\x84\x23\xF0", 7), std::string("\x0A\x05\x04\x0B\x84\x00\x00\x01\x02\x00\x01", 11),
                  std::string("\x02\x09\x00", 3)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  const std::vector<uint8_t> copy(data, data + size);
  sms::UdhSummary s{};
  sms::ParseUdh(&s, copy.data(), copy.size());
  if ((s.present & (sms::kUdhConcat8 | sms::kUdhConcat16)) != 0 &&
      (s.total == 0 || s.sequence == 0 || s.sequence > s.total)) {
    std::abort();
  }
  if (size < 2) return 0;
  // First byte: first octet, second: DCS, third: user-data length, then
  // the user data.
  uint8_t packet[sms::kPacketSize];
  std::memset(packet, 0, sizeof packet);
  packet[sms::kPkFirstOctet] = copy[0];
  packet[sms::kPkDcs] = copy[1];
  packet[sms::kPkUserDataLength] = size > 2 ? copy[2] : 0;
  const size_t ud = size > 3 ? size - 3 : 0;
  std::memcpy(packet + sms::kPkUserData, copy.data() + (size > 3 ? 3 : size),
              ud < sms::kUserDataOctets ? ud : sms::kUserDataOctets);
  const uint8_t type = sms::Classify(packet);
  if (type > sms::kMsgServiceLink) std::abort();
  char text[sms::kTextMax * 3 + 1];
  const size_t n = sms::DecodeText(packet, text, sizeof text);
  if (n >= sizeof text || text[n] != '\0') std::abort();
  return 0;
}
