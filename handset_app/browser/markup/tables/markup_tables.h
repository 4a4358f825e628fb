// The markup compiler's name tables: elements written by token or by
// literal name, attribute tokens and character entity names, each looked
// up with a lower-cased name and its length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/markup/tables/markup_rows.h"

// Key lengths outside these bounds are never looked up.
inline constexpr size_t kMarkupElementKeyMin = 1;
inline constexpr size_t kMarkupElementKeyMax = 12;
inline constexpr size_t kMarkupLiteralKeyMax = 17;
inline constexpr size_t kMarkupAttributeKeyMin = 3;
inline constexpr size_t kMarkupAttributeKeyMax = 33;
inline constexpr size_t kMarkupEntityKeyMin = 2;
inline constexpr size_t kMarkupEntityKeyMax = 8;
// A reference with its `&` and `;`.
inline constexpr size_t kMarkupEntityReferenceMax = 11;

// The element token of the implied root and of the `wml` and `html` roots.
inline constexpr uint8_t kMarkupRootToken = 0x3F;

const MarkupElementRow* MarkupTokenElementLookup(const char* name, size_t length);
const MarkupElementRow* MarkupLiteralElementLookup(const char* name, size_t length);
const MarkupAttributeRow* MarkupAttributeLookup(const char* name, size_t length);
const MarkupEntityRow* MarkupEntityLookup(const char* name, size_t length);

// The name of the element a code-page 0 token writes, or null.
const char* MarkupElementNameOfToken(uint8_t token);

// The element's block flag: a name in neither element table is inline.
bool MarkupElementIsBlock(const char* name, size_t length);

// The character of a named reference as written (`&name;`, at most 11
// bytes with `&` and `;`, any case): its value chosen by the case of the
// name's first letter; 0 when the reference is unknown.
uint32_t MarkupEntityReferenceValue(const char* reference, size_t length);
