// Readers of compiled page elements: object sources, spacing and texts,
// the head's meta and access declarations, task elements (their type,
// attributes, variables, value lists, catches and onevent tasks) and the
// browser-store elements of trusted pages.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"

// A task element's attributes; each field stays as preset when absent.
struct WmlTaskAttributes {
  HZN32MID url = kNoMID;
  int post = 0;
  int sendReferer = 0;
  int priority = 0;
  int cacheControl = 0;
  int multipart = 0;
  HZN32MID acceptCharset = kNoMID;
};

enum class WmlValueKind { kSend, kReceive };

HZN32MID NavResolveUrl(HZN32MID base, HZN32MID relative);
HZN32MID DocGetObjectSourceUrl(HZN32MID deck, HZN32MID base, uint32_t element);
void DocGetSpacing(HZN32MID deck, uint32_t element, uint16_t displayWidth, uint16_t displayHeight, uint16_t* hspace,
                   uint16_t* vspace);
HZN32MID DocGetAltText(HZN32MID deck, uint32_t element);
HZN32MID DocGetNameText(HZN32MID deck, uint32_t element);
int ElementIsCopyrighted(HZN32MID deck, uint32_t element);
HZN32MID WmlElementGetAttrText(HZN32MID deck, uint32_t element, const char* name);

// Meta content rule: the value that applies (true) and whether it was
// keyed (text!value, or !value for a flagged lookup).
bool MetaContentMatch(const std::string& content, const char* key, int flagged, std::string* value, int* keyed);
HZN32MID WmlDeckGetMeta(HZN32MID deck, const char* name, const char* key, int flagged);
int WmlDeckMetaFlag(HZN32MID deck, const char* name, const char* key, int flagged, int defaultValue);
int WmlDeckGetAccess(HZN32MID deck, HZN32MID* domainOut, HZN32MID* pathOut);

int WmlTaskTypeOf(HZN32MID deck, uint32_t element);
void WmlTaskGetAttributes(HZN32MID deck, uint32_t element, WmlTaskAttributes* fields);
HZN32MID WmlTaskGetName(HZN32MID deck, uint32_t element);
HZN32MID WmlTaskGetSetVars(HZN32MID deck, uint32_t element);
int WmlGetNameValue(HZN32MID deck, uint32_t element, HZN32MID* name, HZN32MID* value);
int WmlIsVarName(const char* text);
HZN32MID WmlTaskGetValueList(HZN32MID deck, uint32_t element, WmlValueKind kind);
uint32_t WmlFindCatch(HZN32MID deck, uint32_t element, const char* thrownName);
uint32_t WmlFindOnEventTask(HZN32MID deck, uint32_t element, const char* eventName);
int WmlTaskHasReset(HZN32MID deck, uint32_t element);
HZN32MID WmlElementText(HZN32MID deck, uint32_t node);

// Runs the store, storeval, clear, clearset, effect and commit children
// of an element when the interaction is trusted or the page is one the
// browser made; 1 when an effect ran. A store value's variables are those
// of the page shown.
int WmlRunStoreElements(HZN32MID iMID, HZN32MID deck, uint32_t element, bool browserMade = false);
// 1 when a page's store element may write or clear a key: never the
// credentials, the push gateways, the boot address or the trusted
// provisioning flag.
bool StoreElementKeyAllowed(const std::string& key);

// URL-unescapes in place ("+" a space, "%" and two hex digits a byte).
void FormUnescape(std::string* text);

// Installs the deck entries of the neighbour table.
void DeckReadersInstall();
