// The marker text of a list item: its number as the list type writes it.
#pragma once

#include <cstddef>
#include <cstdint>

// The marker of a list item of list type 1 to 5 for an item number: the
// number in decimal, in lower or upper Roman numerals (one m or M a
// thousand) or in letters (bijective base 26), followed by "."; a number
// below 1 is written as one space in Roman numerals and letters. Other
// list types have no marker text. Writes at most size bytes with the NUL;
// the length written.
size_t ListMarkerText(uint32_t listType, int32_t number, char* out, size_t size);
