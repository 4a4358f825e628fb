// libFuzzer target: a received short message (service-centre field and
// TPDU) through the supervisor's decoder, from an exact-size copy so that
// any read past it is caught; a decoded message is encoded and decoded
// again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "tests/fuzz/seed_dir.h"

// A message is decoded, its record checked, and, unless it is a report, encoded and decoded once
// more. Input that leaves the record free ends the run early, as does an encoder refusal, without
// counting as an error. The second decode is exercised but its record is not compared with the
// first.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("\x03\x91\x44\x21\x04\x05\x81\x21\x43\xF5\x00\x00\x30\x21\x51\x80\x63\x24\x8A\x02\xE8\x34", 22),
                  std::string("\x00\x44\x02\x81\x21\x00\x04\x30\x21\x51\x80\x63\x24\x8A\x07\x05\x00\x03\x42\x02\x01\x61", 22),
                  std::string("\x00\x06\x2A\x05\x81\x21\x43\xF5\x30\x21\x51\x80\x63\x24\x00\x30\x21\x51\x90\x15\x02\x00\x00", 23),
                  std::string("\x00\x11\x00\x05\x81\x21\x43\xF5\x00\x10\xA7\x05\xE8\x32\x9B\xFD\x06", 17)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  const std::vector<uint8_t> copy(data, data + size);
  spm::SmsDecodedRecord record;
  spm2_5DecodeSms(copy.data(), copy.size(), &record, 255, 0);
  if (record.status == spm::kSmsStatusFree) return 0;
  // Both bits have to be set: 0x08 or 0x10 alone is not a report.
  const bool report = (record.status & 0x18) == 0x18;
  if (!report) {
    const uint8_t* c = record.tpdu.msg.concat;
    // When c[0] is set, c[2] must be at least 2 and c[3] between 1 and c[2]: with c[2] at 2, a
    // c[3] of 0 or 3 aborts.
    if (c[0] != 0 && (c[3] == 0 || c[2] < 2 || c[3] > c[2])) std::abort();
  }
  if (std::memchr(record.tpdu.address.text, 0, sizeof record.tpdu.address.text) == nullptr) std::abort();
  spm::SmsEncodedMessage message;
  if (!report && spm2_35EncodeSms(&record, &message, 0)) {
    // Checked before the copy below, which would otherwise read beyond the array.
    if (message.length > sizeof message.bytes) std::abort();
    const std::vector<uint8_t> again(message.bytes, message.bytes + message.length);
    spm::SmsDecodedRecord second;
    spm2_5DecodeSms(again.data(), again.size(), &second, 255, 0);
    spm2_108GetLengthOfTpduSms(&message);
  }
  return 0;
}
