// A connectivity document ("wap-provisioningdoc", WBXML) read into its
// characteristics and parameters, with the code pages of its language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/browser/net/provisioning/prov_tables.h"

// The code pages, registered with the reader: tag pages 0 and 1 and
// attribute pages 0 and 1 (starts and values together).
extern const ProvCodePageMap wapprovisioningdocTagsMaps[2];
extern const ProvCodePageMap wapprovisioningdocAttrsMaps[2];

// A "characteristic" (with its type) or a "parm" (with its name and, when
// given, its value); characteristics hold their children in document order.
struct ProvNode {
  bool characteristic = false;
  std::string type;
  std::string name;
  bool hasValue = false;
  std::string value;
  std::vector<ProvNode> children;
};

// Reads a version 1 provisioning document into root's children; false when
// the bytes are not WBXML, the root is not "wap-provisioningdoc" or its
// version does not start with "1.".
bool ProvDocumentRead(const uint8_t* data, size_t length, ProvNode* root);

// The text of a token of a code page, or null.
const char* ProvTokenText(const ProvCodePageMap* maps, uint8_t page, uint8_t token);
