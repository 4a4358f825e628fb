// Reads one message a line on standard input (its segments as hex streams
// with their service centre, separated by spaces) and answers one JSON
// line: the parser's result, the joined text, the tags in position form,
// and the message repacked (run form, then packed) as hex streams, with
// the segment count of an estimate.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/ems_packer.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_parser.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {

alignas(8) uint8_t gHeap[kMemMgrMaxArea];

// Two digits make one octet, and a single digit left at the end is dropped: "07911" gives 0x07 and
// 0x91.
std::vector<uint8_t> Octets(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A null pointer gives an empty string whatever n says, so callers need not test their buffers
// first.
std::string Hex(const uint8_t* p, uint32_t n) {
  std::string out;
  char buf[3];
  for (uint32_t i = 0; p && i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", p[i]);
    out += buf;
  }
  return out;
}

// Four hex digits a unit, so quotes or control characters in a message need no escaping in the
// JSON.
std::string Text(const uint16_t* t, uint32_t n) {
  std::string out;
  char buf[5];
  for (uint32_t i = 0; t && i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%04x", t[i]);
    out += buf;
  }
  return out;
}

std::string Tags(const TagQueue* q) {
  std::string out = "[";
  for (const TInfo* t = q->first; t; t = t->next) {
    const EmsMedia& m = t->media;
    // The opening bracket is already there, so a size above 1 means that a tag precedes this one.
    if (out.size() > 1) out += ",";
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "{\"base\":%u,\"iei\":%u,\"ext\":%u,\"sub\":%u,\"pos\":%u,\"control\":%u,\"number\":%u,"
                  "\"width\":%u,\"height\":%u,\"bpp\":%u,\"frames\":%u,\"frameTime\":%u,\"loop\":%u,"
                  "\"length\":%u,\"format\":%u,",
                  t->baseType, t->iei, t->extType, t->subType, t->position, t->control, m.number, m.width, m.height,
                  m.bitsPerPixel, m.frames, m.frameTime, m.loopCount, m.length, m.format);
    out += buf;
    std::string data;
    // Relies on the picture and animation base types being numbered in one unbroken range.
    if (t->baseType >= kEmsBaseBuiltinPicture && t->baseType <= kEmsBaseUserAnim) {
      data = Hex(m.data, EmsBitmapSize(&m));
    } else if (t->baseType == kEmsBaseUserSound || t->baseType == kEmsBasePredefSound) {
      // A sound without data is written from its polyData instead.
      data = m.data ? Hex(m.data, m.dataLength) : Hex(m.polyData, m.polyLength);
    } else if (t->baseType == kEmsBaseText) {
      // In position form a run has a length but no text of its own, so its data is left empty.
      data = Text(m.text, m.text ? m.length : 0);
    } else {
      data = Hex(m.binData, m.binLength);
    }
    out += "\"data\":\"" + data + "\"}";
  }
  return out + "]";
}

// The count covers all packets in the list, also one that cannot be turned into a stream and is
// left out of the array. A null list gives "[]" and 0.
std::string Streams(SMS_PACKET* p, uint32_t* count) {
  std::string out = "[";
  *count = 0;
  for (; p; p = p->next) {
    ++*count;
    uint8_t* stream = nullptr;
    uint8_t length = 0;
    if (SmsToBytestream(p, 1, &stream, &length) != 0) continue;
    if (out.size() > 1) out += ",";
    out += "\"" + Hex(stream, length) + "\"";
    MemMgr_Deallocate(stream);
  }
  return out + "]";
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    // Starting the heap anew for each line also drops whatever a message that failed to parse left
    // behind.
    MemMgr_Initialise(gHeap, sizeof gHeap);
    std::istringstream in(line);
    std::vector<SMS_PACKET*> segments;
    std::string hex;
    while (in >> hex) {
      std::vector<uint8_t> bytes = Octets(hex);
      auto* p = static_cast<SMS_PACKET*>(MemMgr_Allocate(sizeof(SMS_PACKET)));
      *p = SMS_PACKET{};
      if (BytestreamToSms(bytes.data(), uint16_t(bytes.size()), 1, p) != 0) {
        MemMgr_Deallocate(p);
        // A segment that cannot be read keeps its place as a null entry, so the parser still sees
        // the right number of segments.
        p = nullptr;
      }
      segments.push_back(p);
    }
    TagQueue own;
    ResetEMSTagOps(&own);
    TagQueue* head = &own;
    uint32_t r = EMSParser_ParseFromPDUArray(segments.data(), uint8_t(segments.size()), &head);
    for (SMS_PACKET* p : segments) MemMgr_Deallocate(p);
    if (r != 0) {
      // Flushing each line lets a program on the other end of a pipe wait for the answer before
      // sending the next message.
      std::cout << "{\"result\":" << r << "}" << std::endl;
      continue;
    }
    // A shallow copy: text and tags are still the parsed ones, and from here on they are changed
    // and released through message.
    TagQueue message = *head;
    // Must be written before TagManager_PostParse, which turns the position form shown here into
    // run form.
    std::cout << "{\"result\":0,\"text\":\"" << Text(message.text, message.textLength) << "\",\"tags\":" << Tags(&message);
    uint32_t post = TagManager_PostParse(&message);
    SMS_PACKET* packed = nullptr;
    // When the conversion fails, its error is reported as the pack result and the packer is not
    // called, so packed stays null and the array is empty.
    uint32_t packResult = post ? post : EMS_Packer(&message, &packed, 1);
    uint32_t segmentsPacked = 0;
    std::cout << ",\"pack\":" << packResult << ",\"repacked\":" << Streams(packed, &segmentsPacked);
    FreeSMS_PACKET_LIST(packed);
    packed = nullptr;
    uint32_t estimated = 0;
    // Packs the same message again with 0 as last argument, for the segment count only; the
    // streams are discarded. If this fails, the estimate stays 0.
    if (post == 0 && EMS_Packer(&message, &packed, 0) == 0) Streams(packed, &estimated);
    FreeSMS_PACKET_LIST(packed);
    std::cout << ",\"estimated\":" << estimated << "}" << std::endl;
    MemMgr_Deallocate(message.text);
    DestroyTList(message.first);
  }
  return 0;
}
