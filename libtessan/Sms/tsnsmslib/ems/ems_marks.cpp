/*
 * Holds one shared set of pending marks that is loaded ahead of the objects it applies to and that
 * SetUPIODIFlag spends one object at a time, so objects must reach it in message order.
 */
#include "libtessan/Sms/tsnsmslib/ems/ems_marks.h"

#include "libtessan/Sms/tsnsmslib/ems/ems_heap.h"

namespace {

struct Marks {
  uint8_t pendingUpi;
  bool odiActive;
  uint8_t odiCount;
  uint8_t odiFlag;
};

Marks gMarks;

}  // namespace

void EmsMarks_Reset() { gMarks = Marks{}; }

void EmsMarks_SetUserPrompts(uint8_t count) { gMarks.pendingUpi = count; }

void EmsMarks_StartDistribution(uint8_t count, uint8_t flag) {
  gMarks.odiActive = true;
  gMarks.odiCount = count;
  gMarks.odiFlag = flag;
}

void SetUPIODIFlag(TInfo* tag) {
  if (gMarks.pendingUpi > 0) {
    tag->control |= kEmsControlUserPrompt;
    --gMarks.pendingUpi;
  }
  if (gMarks.odiActive) {
    if (gMarks.odiFlag != 0) tag->control |= kEmsControlNoForward;
    // A start count of 0 skips this countdown, so the marking lasts until a reset or a new start.
    if (gMarks.odiCount > 0 && --gMarks.odiCount == 0) gMarks.odiActive = false;
  }
}

uint32_t EMSParser_CopyUserSound(TInfo* tag, const uint8_t* melody, uint16_t length) {
  tag->baseType = kEmsBaseUserSound;
  tag->media.number = 255;
  tag->media.toneSequence = nullptr;
  // One octet is requested for an empty melody, so null can only mean failure.
  tag->media.data = static_cast<uint8_t*>(EmsAlloc(length ? length : 1));
  if (tag->media.data && length) EmsCopy(tag->media.data, melody, length);
  tag->media.dataLength = tag->media.data ? length : 0;
  SetUPIODIFlag(tag);
  return tag->media.data ? 0 : 1;
}
