// The EMS parser: the segments of one message to a position-form tag list
// in gHeadTOp (or, for a smart message, in the head the caller gives).
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"

struct SMS_PACKET;
struct FileInfo;

uint32_t EMSParser_ParseFromPDUArray(SMS_PACKET* const* segments, uint8_t count, TagQueue** head);
uint32_t ParseUDH(const uint8_t* header, uint8_t length, TagQueue* head);
const uint8_t* FindTagInfo(const uint8_t* header, uint8_t length, uint8_t identifier);
// Reads every stored segment of one message and parses them into
// `destination`: 0, 1 heap exhausted, or the first error of the store or
// the parser.
uint32_t TagQueue_Assemble(TagQueue* destination, FileInfo* info);

// The walk's state around the segments of one message: begun with the
// segment count (resets gHeadTOp), the text offset of the next segment,
// ended (an object still waiting for pieces is dropped), or discarded
// with every tag and the text.
void EMSParser_Begin(uint8_t count);
void EMSParser_SetTextOffset(uint16_t offset);
void EMSParser_End(TagQueue* head);
void EMSParser_Discard(TagQueue* head);
