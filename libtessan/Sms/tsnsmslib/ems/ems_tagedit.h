// Editing a run-form tag list through a cursor, and the conversions between
// run form and position form.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"

// The part of the editor node the editing operations use.
struct TagEditContext {
  TagQueue* list;
  TagPosition cursor;
  uint8_t mode;        // 2: editor
  uint8_t alignment;   // current alignment (format bits 0-1)
  uint8_t formatByte;  // current formatting bits other than the alignment
  uint8_t redrawLine;  // set when the cursor's display line needs drawing
};

inline constexpr uint8_t kTagEditModeViewer = 1;
inline constexpr uint8_t kTagEditModeEditor = 2;

// Stops playing media before a co-located sound is deleted; installed by
// the renderer.
void TagManager_SetStopMediaHook(void (*stop)());

uint32_t TagManager_InsertCharacter(TagEditContext* context, uint16_t character);
uint32_t TagManager_ReplaceCharacter(TagEditContext* context, uint16_t character);
uint32_t TagManager_Backspace(TagEditContext* context);
uint32_t TagManager_InsertMedia(TagEditContext* context, TInfo* tag);
uint32_t TagManager_Forward(TagEditContext* context);
uint32_t TagManager_Backward(TagEditContext* context);
uint32_t TagManager_SplitFormattedTextTag(const TagPosition* position);
uint32_t TagManager_DeleteTextTags(TagEditContext* context, const TagPosition* start, const TagPosition* end,
                                   TagPosition* out);
uint8_t TagManager_GetAlignment(const TagEditContext* context, const TInfo* tag);
void TagManager_PropagateAlignment(TInfo* tag, uint8_t alignment);
bool TagManager_IsLineBreakCharacter(uint16_t character);
TInfo* TagManager_GetNextFormattedTextTag(TInfo* tag);
TInfo* TagManager_GetPrevFormattedTextTag(TInfo* tag);
uint32_t TagManager_ColocateAndSeparateMedia(TInfo* const* first);
// Display positions as (display element, character offset).
bool TagManager_CursorsInSequence(uint16_t elementA, uint16_t offsetA, uint16_t elementB, uint16_t offsetB);

// Run form <-> position form.
uint32_t TagManager_PostParse(TagQueue* queue);
uint32_t TagManager_PrePack(TagQueue* queue);
uint32_t TagManager_MarkAndBreakTagsAtLineBreak(const TagEditContext* context, TagQueue* queue, TInfo* firstRun);
uint32_t TagParser_AddImpliedMediaTags(TagQueue* queue);

// A new text run of `format` holding `count` characters (none when 0);
// null when the heap is exhausted.
TInfo* TagManager_NewTextRun(uint8_t format, const uint16_t* chars, uint16_t count);
// The editor context the editing operations last saw (or null).
const TagEditContext* TagManager_LastContext();
