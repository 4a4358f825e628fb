// The content-type registry (`ContentDefinitions`): one-byte ids for the
// built-in MIME types and the device plug-in types, their class bits and
// flags, and the converter chain that turns received source into the
// compiled documents the browser shows or acts on.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

// Turns a body into a body of another type: the new id, or 0 with the
// body released and the slot empty.
using ContentConverter = int (*)(HZN32MID headers, HZN32MID body, HZN32MID* slot);
// Consumes a body.
using ContentHandler = void (*)(HZN32MID url, HZN32MID headers, HZN32MID body);

struct ContentDefinition {
  const char* name;
  const char* param;
  uint8_t classBits;
  uint32_t flags;
  uint8_t alias;
  ContentConverter converter;
  ContentHandler handler;
};

inline constexpr uint8_t kContentIdUnknown = 0;
inline constexpr uint8_t kContentIdWapXhtml = 11;
inline constexpr uint8_t kContentIdXhtml = 12;
inline constexpr uint8_t kContentIdHtml = 25;
inline constexpr uint8_t kContentIdWml = 29;
inline constexpr uint8_t kContentIdMmc = 2;
inline constexpr uint8_t kContentIdConnectivity = 5;
inline constexpr uint8_t kContentIdWmlc = 9;
inline constexpr uint8_t kContentIdMultipartMixed = 22;
inline constexpr uint8_t kContentIdText = 26;
inline constexpr uint8_t kContentIdLastRow = 29;
inline constexpr uint8_t kContentIdPluginBase = 30;
// The resource of the plain-text deck template.
inline constexpr int kPlainTextTemplateResource = 20572;

extern const ContentDefinition* const ContentDefinitions;

uint8_t ContentTypeFromName(const char* name);
const char* ContentTypeGetName(uint8_t id);
const char* ContentTypeGetParam(uint8_t id);
uint8_t ContentTypeGetClass(uint8_t id);
uint32_t ContentTypeGetFlags(uint8_t id);
uint8_t ContentTypeGetCount();
int ContentTypeNameEquals(const char* text, uint8_t id);

// Runs the converter chain over a received body of type *id; the body to
// use (id updated), or kNoMID when a converter failed (id 0) or a handler
// took it.
HZN32MID ContentConvert(HZN32MID url, HZN32MID headers, HZN32MID body, uint8_t* id);

int ContentConvertMarkup(HZN32MID headers, HZN32MID body, HZN32MID* slot);
int ContentConvertWmlc(HZN32MID headers, HZN32MID body, HZN32MID* slot);
int ContentConvertMmcXml(HZN32MID headers, HZN32MID body, HZN32MID* slot);
int ContentConvertConnectivityXml(HZN32MID headers, HZN32MID body, HZN32MID* slot);
int ContentConvertPlainText(HZN32MID headers, HZN32MID body, HZN32MID* slot);
void ContentHandleConnectivity(HZN32MID url, HZN32MID headers, HZN32MID body);

// A received provisioning document (`url` its address or kNoMID, `pin`
// the user's PIN or null); 0 or 1.
int ProvisioningDocumentReceived(HZN32MID url, HZN32MID headers, HZN32MID body, const char* pin);
// Whether an address lies under the boot address: the boot address is
// followed in it by the end, "/", "?" or "#", or ends with "/" itself.
bool ProvisioningAddressUnderBoot(const char* url, const char* boot);

// Installs the registry's answers in the kit's neighbour table.
void ContentRegistryInstall();

// Browser event class 38: when the shown document of the current
// interaction is HTML, XHTML, WML source or plain text, keeps `mib` as the
// document's charset and reloads it (action 30); otherwise nothing.
void PageCharsetOverride(uint16_t mib);
