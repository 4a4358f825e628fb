// The element kind the page layout gives a node of a compiled document,
// found from its tag: a WML tag token, or a tag name in any case.
#pragma once

#include <cstdint>

#include "handset_app/browser/layout/drawable.h"

// Not displayed: scripts, styles, anything with "display: none".
inline constexpr uint8_t kKindNotDisplayed = 9;
// A run of text.
inline constexpr uint8_t kKindText = kTypeString;
// Adds nothing itself; its children stand in its place (the head, unknown
// tags).
inline constexpr uint8_t kKindTransparent = 47;

// Kinds the layout's rules tell apart; a drawable's type is the kind of
// the element it was made from.
inline constexpr uint8_t kKindNone = 0;
inline constexpr uint8_t kKindNbsp = 1;
inline constexpr uint8_t kKindWhitespace = 2;
inline constexpr uint8_t kKindBreak = 8;
inline constexpr uint8_t kKindRule = kTypeHrule;
inline constexpr uint8_t kKindParagraph = 18;
inline constexpr uint8_t kKindInput = kTypeInput;
inline constexpr uint8_t kKindButton = kTypeButton;
inline constexpr uint8_t kKindCheckBox = kTypeCheckBox;
inline constexpr uint8_t kKindHidden = kTypeInputHidden;
inline constexpr uint8_t kKindHiddenSubmit = kTypeInputHiddenSubmit;
inline constexpr uint8_t kKindHiddenReset = kTypeInputHiddenReset;
inline constexpr uint8_t kKindRadio = kTypeRadio;
inline constexpr uint8_t kKindReset = kTypeReset;
inline constexpr uint8_t kKindSubmit = kTypeSubmit;
inline constexpr uint8_t kKindFileInput = 39;
inline constexpr uint8_t kKindPhoneInput = 40;
inline constexpr uint8_t kKindAnchor = 43;
inline constexpr uint8_t kKindA = 44;
inline constexpr uint8_t kKindDocumentRoot = 45;
inline constexpr uint8_t kKindBody = 46;  // body, card
inline constexpr uint8_t kKindQuote = 68;
inline constexpr uint8_t kKindSelect = kTypeListSelect;
inline constexpr uint8_t kKindExpandedSelect = 74;
inline constexpr uint8_t kKindListItem = kTypeListItem;
inline constexpr uint8_t kKindTable = kTypeTableFrame;
// What a table is made of.
inline constexpr uint8_t kKindTableRow = 79;
inline constexpr uint8_t kKindTableCell = 80;
inline constexpr uint8_t kKindTableHeader = 81;
inline constexpr uint8_t kKindTableCaption = 82;
inline constexpr uint8_t kKindTableRowGroup = 83;
inline constexpr uint8_t kKindLabelledButton = kTypeLabelledButton;
inline constexpr uint8_t kKindTitle = 88;
inline constexpr uint8_t kKindObject = kTypeObject;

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
