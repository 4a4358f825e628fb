// The management document's code page rows: a text and its token in the top
// byte of a 32-bit word.
#pragma once

#include <cstdint>

struct MmcToken {
  const char* text;
  uint32_t token;
};

// The exported code pages: tag page 0 and attribute pages 0 to 2.
extern const MmcToken* const mmcTags_mapping0;
extern const MmcToken* const mmcAttrs_mapping0;
extern const MmcToken* const mmcAttrs_mapping1;
extern const MmcToken* const mmcAttrs_mapping2;

// The text of an attribute token (start or value) of a page, or null; for a
// token that several value rows share, the first row.
const char* MmcAttrText(uint8_t page, uint8_t token);
// The page and token of an attribute start text, or 0 when none.
int MmcAttrFind(const char* text, uint8_t* page, uint8_t* token);
