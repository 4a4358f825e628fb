// Queries on compiled WML decks over the WBXML reader (variable
// substitution, head and template, the selection list built-in pages
// fill, an option's pick action) and the writers of compiled WML
// fragments that built-in menus and lists are assembled from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"
#include "platform/browserkit/wbxml_reader.h"

// A deck open for queries; the buffer must stay put meanwhile.
struct WmlDeckReader {
  WbxmlReader reader;
  const uint8_t* data = nullptr;
  size_t length = 0;
  HZN32MID variables = kNoMID;  // the list variable references read from
  bool keepNames = false;       // references read as 0xC0, name, NUL
  bool keepText = false;        // references read as "$(name:escape)" text
};

// Element tokens and attribute tokens of code page 0 the queries use.
inline constexpr uint8_t kWmlTokenCard = 0x27;
inline constexpr uint8_t kWmlTokenHead = 0x2C;
inline constexpr uint8_t kWmlTokenTemplate = 0x3B;
inline constexpr uint8_t kWmlTokenSelect = 0x37;
inline constexpr uint8_t kWmlTokenOption = 0x35;
inline constexpr uint8_t kWmlTokenOnevent = 0x33;
inline constexpr uint8_t kWmlAttrOnpick = 0x24;
inline constexpr uint8_t kWmlAttrId = 0x55;
// A kept variable reference starts with this byte.
inline constexpr uint8_t kWmlKeptVariable = 0xC0;

// 1 when the buffer opens as a compiled deck, else 0.
int WmlDeckOpen(const uint8_t* buffer, size_t length, WmlDeckReader* r, HZN32MID variables = kNoMID);
void WmlDeckOpenKeepVariables(WmlDeckReader* r);
// Reads every variable reference as its source text: "$(name:escape)",
// "$(name:unesc)" or "$(name)" by its mode, for callers that substitute
// later with variables of their own.
void WmlDeckOpenKeepReferences(WmlDeckReader* r);
WbxmlPos WmlDeckFindHead(const WmlDeckReader* r);
// A compiled HTML or XHTML page, not a WML deck: its root holds a body.
bool WmlDeckIsWebPage(const WmlDeckReader* r);
WbxmlPos WmlDeckFindTemplate(const WmlDeckReader* r);
// The bytes before the insertion point of the list with this id (null:
// any list), copied to out when given; 0 when there is none.
size_t WmlDeckFindSelectById(const WmlDeckReader* r, const char* id, uint8_t* out, int* needsEnd);
// The position of the option's onpick attribute, or of its first onevent
// child; 0 when none.
uint32_t WmlOptionFindOnpick(const WmlDeckReader* r, WbxmlPos option);
// A variable reference (an attribute's or content's extension part) read
// by the deck's rule into out; false for any other part.
bool WmlDeckVariableText(const WmlDeckReader* r, const WbxmlPart* p, std::string* out);
// An attribute's text with variable references read by the deck's rule;
// false when the element lacks it.
bool WmlDeckAttributeText(const WmlDeckReader* r, WbxmlPos pos, uint8_t token, const char* name, std::string* out);

// An attribute's text by its name, as written: a start token gives its
// name and value prefix (the WML token tables), a literal its name; then
// the value parts (strings, character entities in UTF-8, value tokens,
// variable references by the deck's rule). False when the element lacks it.
bool WmlDeckAttributeNamed(const WmlDeckReader* r, WbxmlPos pos, const char* name, std::string* out);

// Whether the element has the tag: a name of the WML tag table (0x3F is
// "wml") or of the markup element table by its token, another by its
// literal name.
bool WmlDeckTagNamed(const WmlDeckReader* r, WbxmlPos pos, const char* name);

// The content of the head's meta element whose name (or http-equiv) is
// `name`, compared ignoring case; false when there is none.
bool WmlDeckMetaContent(const WmlDeckReader* r, const char* name, std::string* out);

// Installs the plain deck queries of the neighbour table (root, cards,
// tag compare, attribute texts, meta markers) over these readers; the
// texts keep their variable references.
void WmlDeckQueriesInstall();

// A variable's value in `mode` (0 escaped, 1 unescaped, 2 as it is): the
// length with its terminator; with an output, at most size bytes written,
// the last a NUL.
size_t WmlVariableValue(HZN32MID list, const char* name, int mode, char* out, size_t size);
// The reader's variable rule for one extension token (EXT_I_n with its
// inline name, or EXT_T_n with its string-table offset).
size_t WmlVarSubstituteCB(const WmlDeckReader* r, uint8_t token, const uint8_t* name, size_t nameLength, char* out,
                          size_t size);

// Writers: each writes at out (when given) and returns the bytes written.
size_t WbxmlPutDeckStart(uint8_t* out);
size_t WbxmlPutImgLocal(uint8_t* out, int number);
size_t WbxmlPutEnd(uint8_t* out);
size_t WbxmlPutEnd2(uint8_t* out);
size_t WbxmlPutOptionValue(uint8_t* out, const char* value);
size_t WbxmlPutOptionPick(uint8_t* out, const char* onpick, const char* title, const char* id, const char* accesskey);
