// The kit's client id, built from the handset's own number (which the WAP
// network process gives).
#pragma once

#include <cstddef>
#include <cstdint>

struct BrowserDevOps;

// Own numbers longer than this are not kept.
constexpr size_t kWctrOwnNumberMax = 40;

// The own number ("+" and digits); an empty or bad text means none.
void wctr_SetOwnNumber(const char* number);
// Without a buffer: the length needed. With one: {2, 0, 1 international
// or 2, 1}, the digits, two zero bytes. 0, or -1 without an own number or
// for a buffer below 6 bytes or below the length needed.
int wctr_DevGetClientID(uint8_t* buffer, size_t size, size_t* length);
void wctr_ClientIdFill(BrowserDevOps* ops);
