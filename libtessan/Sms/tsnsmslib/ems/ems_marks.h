// The user-prompt and object-distribution marks that a received message
// announces for the objects that follow them.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"

// Clears every pending mark.
void EmsMarks_Reset();
// The next `count` objects become user prompts.
void EmsMarks_SetUserPrompts(uint8_t count);
// The next `count` objects (every following one for 0) are marked not to
// be forwarded when `flag` is not 0.
void EmsMarks_StartDistribution(uint8_t count, uint8_t flag);
// Applies the pending marks to one object.
void SetUPIODIFlag(TInfo* tag);

// A received user-defined sound: number 255, no tone sequence, a private
// copy of the iMelody, the pending marks applied. 0, or 1 when the heap
// is exhausted.
uint32_t EMSParser_CopyUserSound(TInfo* tag, const uint8_t* melody, uint16_t length);
