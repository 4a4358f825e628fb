// The compiled WML deck reader over the WBXML reader: elements by their
// position in the deck's bytes, tags and attribute texts by name, cards,
// the head's meta markers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/heap.h"
#include "platform/browserkit/wbxml_reader.h"

// A reader of one deck handle's bytes; valid until the heap next moves
// (nothing may allocate while it is open).
class WmlDeck {
 public:
  bool Open(HZN32MID deck);
  WbxmlPos Root() const { return reader_.Root(); }
  std::string Tag(WbxmlPos pos) const;
  bool TagIs(WbxmlPos pos, const char* tag) const { return Tag(pos) == tag; }
  // The attribute's text with its start token's value and its value
  // parts; false when the element lacks it.
  bool Attribute(WbxmlPos pos, const char* name, std::string* value) const;
  WbxmlPos Child(WbxmlPos pos, const char* tag) const;
  WbxmlPos NextNamed(WbxmlPos pos, const char* tag) const;
  std::vector<WbxmlPos> Children(WbxmlPos pos) const;
  // The element's text in document order (strings and entities, UTF-8),
  // with its children's text except that of elements tagged `skip`;
  // with `variables`, variable references as the attributes give them
  // ("$(name)", "$(name:escape)", "$(name:unesc)").
  std::string Text(WbxmlPos pos, const std::vector<std::string>& skip, bool variables = false) const;
  // The element's text in document order, descending into its children,
  // up to the first element tagged one of `stops`.
  std::string LeadingText(WbxmlPos pos, const std::vector<std::string>& stops) const;
  WbxmlPos FirstCard() const { return Child(Root(), "card"); }
  // The content of a meta element of the head whose name (or http-equiv)
  // is `name`.
  bool Meta(const char* name, std::string* content, WbxmlPos* pos = nullptr) const;

 private:
  std::string VariableReference(const WbxmlPart* part) const;
  bool LeadingTextInto(WbxmlPos pos, const std::vector<std::string>& stops, std::string* out) const;
  WbxmlReader reader_;
};
