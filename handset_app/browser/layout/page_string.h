// The text buffer of a string drawable: one NUL-terminated text handle,
// counted in the document budget.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

struct PageString {
  HZN32MID strMID = nullptr;
};

// The byte at an offset; null without text.
char* PageStringAt(const PageString* str, uint32_t offset);
// The byte at n (byte mode) or after n characters of the device set.
char* PageStringCharAt(const PageString* str, uint32_t n, int byteMode);
// A new counted copy of a C string (none for null).
void PageStringSetText(PageString* str, const char* text);
// Takes a handle whose size is its string length + 1 (or an empty one).
void PageStringSetMID(PageString* str, HZN32MID mid);
void PageStringRelease(PageString* str);
int PageStringIsEmpty(const PageString* str);
uint32_t PageStringLength(const PageString* str);
// Releases the old text and takes the handle.
void PageStringReplace(PageString* str, HZN32MID mid);
// 1 when done (an existing text, the position within it, room).
int PageStringInsert(PageString* str, const char* text, uint32_t position);
int PageStringAppend(PageString* str, const char* text);
// Appends a handle's text; without text the record takes the handle.
int PageStringAppendMID(PageString* str, HZN32MID mid);
void PageStringDeleteHead(PageString* str, uint32_t count);
void PageStringTruncate(PageString* str, uint32_t length);
