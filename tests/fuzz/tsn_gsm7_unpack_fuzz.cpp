// libFuzzer target: received GSM 7-bit user data: the first byte gives the
// header's octets, the rest is the user data after the header; as many
// septets as the octets hold are unpacked to UCS-2 and to 8-bit, and the
// characters must pack back into no more octets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv, {std::string("\x06\xc2\xe2\xf1\x86\x07", 6), std::string("\x00\x1b\x1e\x1b", 4)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 + kSmsUserDataOctets) return 0;
  const uint16_t header = data[0] % kSmsUserDataOctets;
  const std::vector<uint8_t> source(data + 1, data + size);
  uint16_t septets = NumSeptetsInNumBytes(static_cast<uint16_t>(source.size()));
  while (septets > 0 && NumBytesForNumSeptets(septets, header) > source.size()) --septets;
  std::vector<uint16_t> wide(septets);
  uint16_t* wide_out = wide.data();
  const uint16_t characters = UnPack7BitToUCS2(source.data(), &wide_out, header, septets);
  std::vector<uint8_t> narrow(septets);
  uint8_t* narrow_out = narrow.data();
  if (UnPack7BitTo8Bit(source.data(), &narrow_out, header, septets) != characters) std::abort();
  if (characters > septets || wide_out != wide.data() + characters) std::abort();
  // Every decoded character is sent again, in at most the septets read.
  if (IsTextGSM7(wide.data(), characters) != 1) std::abort();
  const uint16_t needed = FindSeptetsInText(wide.data(), characters);
  if (needed > septets) std::abort();
  std::vector<uint8_t> packed(NumBytesForNumSeptets(needed, header) + 1, 0xEE);
  const uint16_t bits = PackSevenBitsToEight(packed.data(), wide.data(), header, characters);
  if (static_cast<size_t>((bits + 7) / 8) > packed.size() - 1 || packed.back() != 0xEE) std::abort();
  return 0;
}
