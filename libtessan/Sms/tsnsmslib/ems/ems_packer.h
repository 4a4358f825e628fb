// The EMS packer: a tag list to the chain of SMS segments that carries it,
// with basic elements, extended and reused objects, compression and
// concatenation.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"

struct SMS_PACKET;

// The most tags that go out as basic elements; a message with more is
// refused.
inline constexpr uint16_t kEmsDispListSize = 200;

struct DispListEntry {
  uint8_t kind;
  TInfo* tag;
};

extern DispListEntry DispList[kEmsDispListSize];
extern uint16_t DListPos;

// Packs `list` into a new chain at *first (the caller's, FreeSMS_PACKET_LIST).
// Forward-locked extended objects go too when keepLocked is 1. With
// produce 0 only the counts are meant: a compressed object block is sized,
// not filled. 0; 2 null list; 1 heap exhausted; 11 an object that cannot
// be sent (a type without a form, one that fits no segment, or more basic
// elements than DispList holds).
uint32_t EMS_PackWithForwarding(const TagQueue* list, SMS_PACKET** first, uint8_t keepLocked, uint8_t produce);
uint32_t EMS_Packer(const TagQueue* list, SMS_PACKET** first, uint8_t produce);
void CleanupDispList();

// The pieces the packer is made of.
uint8_t IsR4Tag(const TInfo* tag);
void FindEMSIEI(TInfo* tag, uint8_t basicAllowed);
void FindMessageIEIs(TagQueue* list, uint8_t basicAllowed);
void CheckColocatedIEIs(TagQueue* list);
uint32_t CalcMediaChkSum(const TInfo* tag);
void CalcTagChkSums(TagQueue* list);
uint8_t CompareEOTags(const TInfo* earlier, const TInfo* later);
void RemoveDuplicateTags(TagQueue* list);
uint32_t GetTagSize(const TInfo* tag);
uint32_t CalcBytesForText(const uint16_t* text, uint32_t count, uint8_t ucs2, uint32_t headerOctets);
uint32_t FindFittingChars(const uint16_t* text, uint32_t count, uint32_t usedOctets, uint8_t ucs2);
