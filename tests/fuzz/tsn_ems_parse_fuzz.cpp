// libFuzzer target: the segments of a received message (the first byte
// gives their number, 1 to 4, each then takes the next 176 bytes as its
// record) parsed into tags; a parsed message is converted to run form and
// packed, the packed segments parse again, and the engine heap is empty
// at the end. With FUZZ_NSM the first segment is made an 8-bit message to
// the application port the second byte names, so the smart-message
// readers get the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/ems_nsm.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_packer.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_parser.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "tests/fuzz/seed_dir.h"

namespace {

alignas(8) uint8_t gHeap[kMemMgrMaxArea];

#ifdef FUZZ_NSM
const uint16_t kPorts[] = {kNsmPortRingTone,     kNsmPortOperatorLogo, kNsmPortCallerLogo,
                           kNsmPortPictureMessage, kNsmPortBusinessCard, kNsmPortsVCard[0],
                           kNsmPortsVCalendar[0]};
#endif

std::string Seed(const std::vector<uint8_t>& header, const std::vector<uint8_t>& body, uint8_t dcs) {
  TsnSmsRecord r{};
  r.firstOctet = header.empty() ? 0x01 : 0x41;
  r.dataCoding = dcs;
  size_t at = 0;
  if (!header.empty()) {
    r.userData[at++] = uint8_t(header.size());
    for (uint8_t b : header) r.userData[at++] = b;
  }
  for (uint8_t b : body) r.userData[at++] = b;
  r.userDataLength = uint8_t(at);
  std::string s(1, '\x01');
  s.append(reinterpret_cast<const char*>(&r), sizeof r);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::vector<uint8_t> pic = {17, 33, 0};
  for (int i = 0; i < 32; ++i) pic.push_back(uint8_t(i * 9));
  std::vector<uint8_t> object = {20, 7 + 3, 0, 0, 3, 0, 9, 0, 1, 'a', 'b', 'c'};
  std::vector<uint8_t> tone = {2, 0x4A, 0x3A, 0x51, 0x51, 0xD5, 0xB9, 0x94, 0x04, 0x0A, 0x0E, 0x96, 0x47, 0x11, 0x41, 0x36, 0x10, 0x41, 0x52, 0, 0};
  WriteSeedsInto(*argc, *argv,
                 {Seed(pic, {'h', 'i'}, 0x04), Seed(object, {}, 0x04), Seed({10, 3, 0, 2, 0x13}, {'o', 'k'}, 0x04),
                  Seed({}, tone, 0x04)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  MemMgr_Initialise(gHeap, sizeof gHeap);
  const uint8_t count = uint8_t(1 + (data[0] & 3));
  std::vector<SMS_PACKET> packets(count);
  std::vector<SMS_PACKET*> segments;
  size_t at = 1;
  for (uint8_t i = 0; i < count; ++i) {
    std::memset(&packets[i], 0, sizeof(SMS_PACKET));
    size_t take = size - at < sizeof(TsnSmsRecord) ? size - at : sizeof(TsnSmsRecord);
    std::memcpy(&packets[i].record, data + at, take);
    at += take;
    segments.push_back(&packets[i]);
  }
#ifdef FUZZ_NSM
  TsnSmsRecord& first = packets[0].record;
  uint16_t port = kPorts[data[0] % (sizeof kPorts / sizeof kPorts[0])];
  uint8_t payload[140];
  std::memcpy(payload, first.userData, sizeof payload);
  first.firstOctet = 0x41;
  first.dataCoding = 0x04;
  const uint8_t header[] = {6, 5, 4, uint8_t(port >> 8), uint8_t(port), 0, 0};
  std::memcpy(first.userData, header, sizeof header);
  std::memcpy(first.userData + sizeof header, payload, sizeof first.userData - sizeof header);
  if (first.userDataLength < sizeof header) first.userDataLength = sizeof header;
#endif
  TagQueue own;
  ResetEMSTagOps(&own);
  TagQueue* head = &own;
  if (EMSParser_ParseFromPDUArray(segments.data(), count, &head) == kEngineOk) {
    TagQueue message = *head;
    ResetEMSTagOps(&gHeadTOp);
    if (TagManager_PostParse(&message) == kEngineOk) {
      SMS_PACKET* packed = nullptr;
      if (EMS_Packer(&message, &packed, 1) == kEngineOk) {
        std::vector<SMS_PACKET*> again;
        for (SMS_PACKET* p = packed; p; p = p->next) again.push_back(p);
        TagQueue other;
        ResetEMSTagOps(&other);
        TagQueue* head2 = &other;
        if (again.size() < 256) {
          EngineResult r = EMSParser_ParseFromPDUArray(again.data(), uint8_t(again.size()), &head2);
          if (r != kEngineOk && r != kEngineOutOfMemory) std::abort();
          if (r == kEngineOk) {
            MemMgr_Deallocate(head2->text);
            DestroyTList(head2->first);
            ResetEMSTagOps(head2);
          }
        }
      }
      FreeSMS_PACKET_LIST(packed);
    }
    MemMgr_Deallocate(message.text);
    DestroyTList(message.first);
  }
  ResetEMSTagOps(&gHeadTOp);
  if (MemMgr_BlockCount() != 0) std::abort();
  return 0;
}
