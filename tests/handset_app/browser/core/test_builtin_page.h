// The built-in service entry for tests of the kit's core: one compiled WML
// deck (a card title, a line of text and an accept do) answers every
// "internal:" and "device:" go, and the error pages.
#pragma once

#include <cstring>
#include <string>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/go.h"

// WBXML 1.3, WML 1.3, UTF-8, no string table:
// <wml><card id="internal" title="Browser"><p>This page is built in.</p>
// <do type="accept" label="OK"><prev/></do></card></wml>
inline constexpr uint8_t kBuiltinPage[] = {
    0x03, 0x0A, 0x6A, 0x00, 0x7F, 0xE7, 0x55, 0x03, 'i', 'n', 't', 'e', 'r', 'n', 'a', 'l', 0x00, 0x36, 0x03,
    'B',  'r',  'o',  'w',  's',  'e',  'r',  0x00, 0x01, 0x60, 0x03, 'T', 'h', 'i', 's', ' ', 'p', 'a', 'g',
    'e',  ' ',  'i',  's',  ' ',  'b',  'u',  'i',  'l',  't',  ' ',  'i', 'n', '.', 0x00, 0x01, 0xE8, 0x38, 0x18,
    0x03, 'O',  'K',  0x00, 0x01, 0x32, 0x01, 0x01, 0x01};
inline constexpr size_t kBuiltinPageSize = sizeof kBuiltinPage;

inline void InstallTestBuiltinPage() {
  BrowserNeighbours n = browser_Neighbours();
  n.InternalServiceDispatch = [](HZN32MID, void* state, HZN32MID action) {
    if (state == nullptr || action == kNoMID) return 0;
    KitMID url = ActionAt(action)->request.url;
    if (!url) return 0;
    const char* text = static_cast<const char*>(HZN32GetMIDData(url.get()));
    std::string u(text, strnlen(text, HZN32GetMIDSize(url.get())));
    if (u.rfind("internal:", 0) != 0 && u.rfind("device:", 0) != 0) return 0;
    auto* s = static_cast<WMLNavState*>(state);
    if (s->doc.entity) return 0;
    HZN32MID page = HZN32AllocMID(static_cast<uint32_t>(kBuiltinPageSize), 0);
    if (page == kNoMID) return 0;
    std::memcpy(HZN32GetMIDData(page), kBuiltinPage, kBuiltinPageSize);
    s->doc.entity.set(page);
    s->doc.type = static_cast<uint8_t>(kContentWml);
    if (!s->doc.kids) s->doc.kids.set(browser_Neighbours().ActionSetNew());
    return 1;
  };
  n.GoErrorPage = [](HZN32MID iMID, int message) {
    std::string url = "internal:error-" + std::to_string(message);
    InteractionGo(iMID, url.c_str(), kNoMID, 0);
  };
  browser_InstallNeighbours(n);
}
