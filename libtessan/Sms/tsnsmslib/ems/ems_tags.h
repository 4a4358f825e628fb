// The EMS content model: a message as a list of content tags (TInfo) under
// a list head (TagQueue), the list operations, the kind predicates, copies,
// destruction and the native objects the device interface sees.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"

// Built-in placeholder media.
extern const uint8_t Pause[8];
extern const uint8_t NotDefinedPicture[32];
extern const uint8_t NotDefinedAnimation[8 * 32];

// The head the parsers fill.
extern TagQueue gHeadTOp;

// Bytes of a picture or animation: frames × ((bpp × w × h + 7) / 8).
uint32_t EmsBitmapSize(const EmsMedia* media);

// List heads and lists.
uint32_t TagQueue_Create(TagQueue** head);
void TagQueue_Destroy(TagQueue* head);
TagQueue* ResetEMSTagOps(TagQueue* head);
uint32_t DestroyEMSTagOps(TagQueue* head);
uint32_t DestroyTList(TInfo* first);
uint32_t DestroyTInfo(TInfo* tag);
TInfo* InsertTagIntoList(TInfo* tag, TagQueue* head);
void RemoveTagFromList(TInfo* tag, TagQueue* head);
uint32_t TagManager_InsertTagIntoList(TagQueue* head, TInfo* neighbour, TInfo* tag);
void TagManager_RemoveTagFromList(TInfo* tag, TInfo** first, uint8_t release);
void TagPosition_Preset(TagPosition* position);
// A new zeroed tag, or null when the heap is exhausted.
TInfo* TInfo_Create();
// Releases a co-located sound descriptor and, unless shared, its buffers.
void DestroyColocatedSound(EmsMedia* media);

// Copies.
uint32_t MakeTagListCopy(const TagQueue* list, TagQueue** head);
void DestroyTagListCopy(TagQueue** head);
uint32_t CloneEOTag(TInfo* destination, const TInfo* source);

// Queries.
uint8_t IsODIMessage(TInfo* const* first);
uint8_t IsUPIMessage(const TagQueue* head);
uint8_t IsNsmUPIMessage(const TagQueue* head);
TInfo* TagManager_GetFirstUPITag(const TagQueue* head);
TInfo* TagManager_GetNextUPITag(const TInfo* tag);
uint32_t TagManager_RemoveODIMedia(TInfo** first);
uint8_t TagAccessor_GetBaseType(const TInfo* tag);
bool TagAccessor_IsFocusableTag(const TInfo* tag);
bool TagAccessor_IsExtractableTag(const TInfo* tag);
bool TagAccessor_IsVisualTag(const TInfo* tag);
bool TagAccessor_IsAuralTag(const TInfo* tag);
bool TagAccessor_IsAuralOrVisualTag(const TInfo* tag);
bool TagAccessor_IsFormattedTextTag(const TInfo* tag);
uint8_t TagAccessor_GetTextAlignment(const TInfo* tag);
uint8_t TagAccessor_SetTextAlignment(TInfo* tag, uint8_t alignment);
bool TagAccessor_IsSoundNumberValid(uint8_t number);
bool TagAccessor_HasColocatedSound(const TInfo* tag);
bool TagAccessor_HasExtractableColocatedSound(const TInfo* tag);
uint8_t MagicToEMSFonts(uint8_t format);
uint8_t EMSToMagicFonts(uint8_t format);
void CheckForControlFlagSetting(TInfo* tag);

// Native objects.
uint32_t EO_LookupMediaType(uint8_t baseType, uint8_t subType);
uint32_t EO_ConvertToNative(TInfo* tag, NativeObject* native);
// Turns one native entry into a new tag; installed by the editor's object
// code, which owns the inverse of the native-type table.
using EoFromNativeEntry = uint32_t (*)(const NativeObjectEntry* entry, TInfo** tag);
void EO_SetFromNativeEntry(EoFromNativeEntry convert);
uint32_t EO_ConvertFromNative(const NativeObject* native, TInfo** tags, uint8_t* count);
