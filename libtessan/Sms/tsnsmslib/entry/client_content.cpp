#include "libtessan/Sms/tsnsmslib/entry/client.h"

#include "libtessan/Sms/tsnsmslib/ems/ems_heap.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_nsm.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_parser.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

Envelope gClientEnvelope{};
DeviceRect AvailableRect{};

namespace {

// The segments parsed into a new engine tag queue, or the parser's or
// the heap's error.
EngineResult ParseIntoQueue(uint32_t count, SMS_PACKET* const* segments, TagQueue** out) {
  TagQueue local{};
  ResetEMSTagOps(&local);
  TagQueue* parsed = &local;
  const EngineResult parse = EMSParser_ParseFromPDUArray(segments, static_cast<uint8_t>(count), &parsed);
  if (parse != kEngineOk) return parse;
  const EngineResult made = TagQueue_Create(out);
  if (made != kEngineOk) {
    // The parsed head is the parser's own record, not a heap block.
    EmsFree(parsed->text);
    DestroyTList(parsed->first);
    ResetEMSTagOps(parsed);
    return made;
  }
  **out = *parsed;
  return kEngineOk;
}

// Opens the viewer or composer over the queue; the queue is freed when
// the push is refused, so nothing is left behind on the heap.
EngineResult OpenOver(uint32_t row, TagQueue* tags) {
  gClientEnvelope = Envelope{};
  gClientEnvelope.tags = tags;
  const TsnDeviceOps& device = tsn_DeviceOps();
  device.DeviceGetClientRect(&AvailableRect);
  device.DeviceClearOffscreenBuffer();
  device.DeviceRefreshScreen();
  const EngineResult pushed = Navigator_Push(row, reinterpret_cast<uintptr_t>(&gClientEnvelope), 0);
  device.DeviceDrawScrollbarUpdate(3);
  if (pushed != kEngineOk) {
    TagQueue_Destroy(tags);
    gClientEnvelope.tags = nullptr;
  }
  return pushed;
}

}  // namespace

EngineResult ClientContentMessage(uint32_t type, uint32_t, uintptr_t data) {
  switch (type) {
    case kClientShowReceived:
    case kClientEditReceived: {
      const auto* pdus = reinterpret_cast<const ClientPduArray*>(data);
      if (pdus == nullptr) return kEngineNoSoftkey;
      TagQueue* tags = nullptr;
      const EngineResult parsed = ParseIntoQueue(pdus->count & 0xFFu, pdus->segments, &tags);
      if (parsed != kEngineOk) return parsed;
      return OpenOver(type == kClientShowReceived ? kRowViewer : kRowComposer, tags);
    }
    case kClientOpenComposer: {
      TagQueue* tags = nullptr;
      const EngineResult made = TagQueue_Create(&tags);
      if (made != kEngineOk) return made;
      return OpenOver(kRowComposer, tags);
    }
    case kClientIsSmart: {
      const auto* pdus = reinterpret_cast<const ClientPduArray*>(data);
      if (pdus == nullptr || pdus->segments == nullptr || pdus->segments[0] == nullptr) return kEngineOk;
      return IsNSM(pdus->segments[0]);
    }
    case kClientIsUserPrompt: {
      auto* query = reinterpret_cast<ClientUserPromptQuery*>(data);
      if (query == nullptr) return kEngineNoSoftkey;
      TagQueue* tags = nullptr;
      const EngineResult parsed = ParseIntoQueue(query->count & 0xFFu, query->segments, &tags);
      if (parsed != kEngineOk) return parsed;
      *reinterpret_cast<uint8_t*>(&query->answer) = tags->upiMessage;
      TagQueue_Destroy(tags);
      return kEngineOk;
    }
    default:
      return kEngineRefused;
  }
}
