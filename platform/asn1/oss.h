// The run-time's operations over a caller-embedded state ("world") bound to
// one control table. Every operation returns 0 on success or a Status code.
#pragma once

#include <cstdint>

#include "platform/asn1/per.h"

// Print routine for the run-time's PDU traces (stream, format, arguments).
typedef int (*Asn1PrintFn)(void* stream, const char* format, ...);

// Encoded octets: a length and a pointer.
struct Asn1Buffer {
  long length;
  unsigned char* value;
};

// Flag bit: trace each encoded and decoded PDU through the print routine.
inline constexpr uint32_t kAsn1TracePdu = 2;

// Per-user run-time state; the caller provides the storage and clears it.
struct Asn1World {
  const plat::asn1::ControlTable* table;
  uint32_t encodingFlags;
  uint32_t decodingFlags;
  long decodingLength;  // size of the caller's value area for the next decode
  Asn1PrintFn print;    // may be set after ossinit
  void* printStream;
  void* state;          // the run-time's allocations
  uint32_t magic;
};

int ossinit(Asn1World* world, const plat::asn1::ControlTable* table);
// Releases every value and buffer still held for the world.
int ossterm(Asn1World* world);
int ossSetEncodingFlags(Asn1World* world, unsigned long flags);
int ossSetDecodingFlags(Asn1World* world, unsigned long flags);
int ossSetDecodingLength(Asn1World* world, long length);
// output->value null: the run-time allocates the buffer (release with
// ossFreeBuf); otherwise output->length is the caller buffer's size. On
// success output->length is the number of encoded octets.
int ossEncode(Asn1World* world, int pdu, const void* input, Asn1Buffer* output);
// *output null: the run-time allocates the value (release with ossFreePDU);
// otherwise the value and what it owns go into the caller's area of the
// length given by ossSetDecodingLength. On success input->length is the
// number of octets left after the PDU.
int ossDecode(Asn1World* world, int pdu, Asn1Buffer* input, void** output);
int ossFreePDU(Asn1World* world, int pdu, void* value);
int ossFreeBuf(Asn1World* world, void* buffer);
