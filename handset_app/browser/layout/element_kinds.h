// The element kind the page layout gives a node of a compiled document,
// found from its tag: a WML tag token, or a tag name in any case.
#pragma once

#include <cstdint>

// Not displayed: scripts, styles, anything with "display: none".
inline constexpr uint8_t kKindNotDisplayed = 9;
// A run of text.
inline constexpr uint8_t kKindText = 23;
// Adds nothing itself; its children stand in its place (the head, unknown
// tags).
inline constexpr uint8_t kKindTransparent = 47;

struct ElementKindName {
  const char* name;
  uint8_t kind;
};

// The kind of a tag given as a token; a token outside the tag tokens, or
// one with no kind of its own, is transparent.
uint8_t ElementKindOfToken(uint32_t token);
// The kind of a tag given by name, matched without regard to case; a name
// not known is transparent.
uint8_t ElementKindOfName(const char* name);
