// The packet buffer: a growable byte buffer over a locked handle with a
// read/write offset, a high-water length and three marks; integers are
// written big-endian and read little-endian (two formats, never paired).
// Every read and mark write is checked against the valid bytes: a refused
// access reports, reads 0 and leaves the offset. The tokenizer splits a
// text at delimiter characters over three packet buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

struct PacketBuffer {
  HZN32MID bufMID;
  uint8_t* data;
  uint32_t offset;
  int32_t marks[3];
  uint32_t buflength;
  uint32_t capacity;
  uint32_t step;
};

void PbufInit(PacketBuffer* pbuf, uint32_t capacity, uint32_t step);
void PbufInitFromMID(PacketBuffer* pbuf, HZN32MID mid, uint32_t length, uint32_t extra, uint32_t step);
void PbufInitOverMID(PacketBuffer* pbuf, HZN32MID mid, uint32_t extra, uint32_t step);
void PbufInitFromStringMID(PacketBuffer* pbuf, HZN32MID mid, uint32_t extra, uint32_t step);
void PbufTrim(PacketBuffer* pbuf);
HZN32MID PbufDetachMID(PacketBuffer* pbuf);

void PbufPutByte(PacketBuffer* pbuf, uint8_t byte);
void PbufPutUInt16(PacketBuffer* pbuf, uint16_t value);
void PbufPutUInt32(PacketBuffer* pbuf, uint32_t value);
void PbufPutBytes(PacketBuffer* pbuf, const void* bytes, uint32_t n);
void PbufPutString(PacketBuffer* pbuf, const char* text);
void PbufPutStringZ(PacketBuffer* pbuf, const char* text);
void PbufPutEscaped(PacketBuffer* pbuf, const char* text);
void PbufPutPadded(PacketBuffer* pbuf, const char* text, uint32_t width);
int PbufPutPrefixZ(PacketBuffer* pbuf, const char* text, uint32_t n);
void PbufPutSignedDecimal(PacketBuffer* pbuf, int32_t value);
void PbufPutDecimal(PacketBuffer* pbuf, uint32_t value);
void PbufPutDotDotDecimal(PacketBuffer* pbuf, uint32_t value);
void PbufPutDotString(PacketBuffer* pbuf, const char* text);
void PbufPutNul(PacketBuffer* pbuf);
void PbufPutMIDRelease(PacketBuffer* pbuf, HZN32MID mid);
void PbufPutStringMID(PacketBuffer* pbuf, HZN32MID mid);

uint32_t PbufDistanceToMark(const PacketBuffer* pbuf, int mark);
void PbufReverseFromMark(PacketBuffer* pbuf, int mark);
void PbufInsertGapAtMark(PacketBuffer* pbuf, int mark, uint32_t n);
void PbufWriteAtMark(PacketBuffer* pbuf, int mark, const void* bytes, uint32_t n);
void PbufInsertAtMark(PacketBuffer* pbuf, int mark, const void* bytes, uint32_t n);

uint8_t PbufGetByte(PacketBuffer* pbuf);
uint16_t PbufGetUInt16(PacketBuffer* pbuf);
uint32_t PbufGetUInt32(PacketBuffer* pbuf);
int PbufGetBytes(PacketBuffer* pbuf, void* dest, uint32_t n);
HZN32MID PbufGetBytesMID(PacketBuffer* pbuf, uint32_t n);
uint32_t PbufFindByte(const PacketBuffer* pbuf, uint8_t byte);
void PbufSeek(PacketBuffer* pbuf, uint32_t position);

struct Tokenizer {
  PacketBuffer text;
  PacketBuffer token;
  PacketBuffer delimiters;
};

void TokenizerInit(Tokenizer* tok, const char* text, const char* delimiters);
const char* TokenizerNext(Tokenizer* tok);
const char* TokenizerGetNth(Tokenizer* tok, int n);
void TokenizerFree(Tokenizer* tok);
