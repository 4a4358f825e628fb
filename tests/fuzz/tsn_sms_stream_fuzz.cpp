// libFuzzer target: a received segment's octet stream, with and without a
// service centre (the first byte's low bit), read into a packet; a packet
// taken is written back and must read again to the same record, and is
// stored as a received segment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "tests/fuzz/seed_dir.h"

namespace {

alignas(8) uint8_t gHeap[8192];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MemMgr_Initialise(gHeap, sizeof gHeap);
  const uint8_t deliver[] = {0x01, 0x03, 0x91, 0x44, 0x21, 0x44, 0x05, 0x81, 0x21, 0x43, 0xF5,
                             0x00, 0x00, 0x52, 0x10, 0x11, 0x21, 0x43, 0x65, 0x00, 0x0A, 0x05,
                             0x00, 0x03, 0x07, 0x02, 0x01, 0xC2, 0xE2, 0xF1, 0x00};
  const uint8_t submit[] = {0x00, 0x11, 0x00, 0x05, 0x81, 0x21, 0x43, 0xF5,
                            0x00, 0x08, 0xA7, 0x04, 0x00, 'h',  0x00, 'i'};
  WriteSeedsInto(*argc, *argv,
                 {std::string(reinterpret_cast<const char*>(deliver), sizeof deliver),
                  std::string(reinterpret_cast<const char*>(submit), sizeof submit)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0xFFFF) return 0;
  const int hasServiceCentre = data[0] & 1;
  const std::vector<uint8_t> stream(data + 1, data + size);
  const auto length = static_cast<uint16_t>(stream.size());
  SMS_PACKET packet;
  std::memset(&packet, 0, sizeof packet);
  if (BytestreamToSms(stream.data(), length, hasServiceCentre, &packet) != kEngineOk) return 0;

  uint8_t* written = nullptr;
  uint8_t written_length = 0;
  const EngineResult result = SmsToBytestream(&packet, hasServiceCentre, &written, &written_length);
  if (result == kEngineOk) {
    const std::vector<uint8_t> copy(written, written + written_length);
    MemMgr_Deallocate(written);
    SMS_PACKET again;
    std::memcpy(&again, &packet, sizeof again);
    std::memset(again.record.userData, 0, sizeof again.record.userData);
    if (BytestreamToSms(copy.data(), static_cast<uint16_t>(copy.size()), hasServiceCentre, &again) != kEngineOk ||
        std::memcmp(again.record.userData, packet.record.userData, UserDataOctets(packet.record)) != 0) {
      std::abort();
    }
  } else if (written != nullptr) {
    std::abort();
  }
  const SmsStreamPair streams{nullptr, 0, stream.data(), length};
  PDU_ASM_StoreSMSPacket(&streams, 1);
  if (MemMgr_BlockCount() != 0) std::abort();
  return 0;
}
