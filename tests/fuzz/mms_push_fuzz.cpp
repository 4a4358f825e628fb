// libFuzzer target: received SMS segments through the MMS network
// process's reassembly, with the SMS supervisor's header finders. Each
// segment is a length byte and up to 160 bytes of user data, copied to an
// exact-size buffer; a completed PDU must fit its room.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/spvmsg/spm.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MmsDeviceOps ops;
  ops.DeviceFindFieldValueInWDPHeaders = DeviceFindFieldValueInWDPHeaders;
  ops.DeviceFindFieldValueInWSPHeaders = DeviceFindFieldValueInWSPHeaders;
  mms_InstallDeviceOps(ops);
  WriteSeedsInto(*argc, *argv,
                 {std::string("\x0E\x06\x05\x04\x0B\x84\x23\xF0\x01\x06\x02\xAF\x84\x8C\x82", 15),
                  std::string("\x0A\x05\x00\x03\x42\x02\x02\x41\x42\x43\x44\x0E\x05\x00\x03\x42\x02\x01"
                              "\x01\x06\x02\xAF\x84\x8C\x82",
                              25),
                  std::string("\x06\x0C\x08\x04\x01\x01\x04\x03\x41", 9), std::string("\x05//WD1", 6)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MmsnetReassembly queue{};
  size_t at = 0;
  while (at < size) {
    const uint8_t length = data[at++];
    const size_t n = std::min<size_t>({size_t{length}, size - at, size_t{kMmsnetUserData}});
    std::vector<uint8_t> segment(data + at, data + at + n);
    segment.resize(std::max<size_t>(n, 1), 0);
    at += n;
    uint8_t pdu[kMmsnetPduRoom];
    uint16_t pduLength = 0;
    const int done = mmsnet_AddSegment(&queue, segment.data(), static_cast<uint8_t>(n), pdu, &pduLength);
    if (pduLength > kMmsnetPduRoom || (done == 0 && pduLength != 0)) std::abort();
    if (queue.count > kMmsnetQueueSegments) std::abort();
  }
  return 0;
}
