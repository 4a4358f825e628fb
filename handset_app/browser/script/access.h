// Deck and script access control: an access element's domain (a suffix
// of the referring host on a label boundary) and path (a prefix of the
// referring path on a segment boundary).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

int DeckAccessAllowed(HZN32MID iMID, HZN32MID deckUrl, HZN32MID deck);
int AccessCheck(const char* refererUrl, const char* deckUrl, const char* domain, const char* path);
int AccessDomainMatch(const char* url, const char* domain, size_t domainLength);
int AccessPathMatch(const char* url, const char* path, size_t pathLength);
int AccessSuffixMatch(const char* domain, size_t domainLength, const char* host, size_t hostLength);
int AccessPrefixMatch(const char* path, size_t pathLength, const char* urlPath, size_t urlPathLength);
