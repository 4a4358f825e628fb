// The MMS device layer's utilities: the engine start at
// MAPI_MMSCTR_DAL_INIT_REQ, the free functions the engine and the MMI call
// on the objects they receive, and the engine's log and heap hooks.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

struct MSafeString;

// The engine start: the message index recovered, the heap cleared, the
// device table filled, the engine started on the heap; on success the
// MMI is told (MAPI_MMSCTR_DAL_INIT_REQ, 12 bytes) and the result is
// `started`, else `failed`.
const RtkTransition* mmsdal1_10InitDalApplication(const RtkTransition* started, const RtkTransition* failed);
// The device table's entries of this layer (with the MMS module's text
// comparison and post to the controller, and the push readers installed).
struct MmsDeviceOps;
void mmsdal1_FillDeviceOps(MmsDeviceOps* ops);
// The result of the last engine start (-1 before it and after a stop).
int mmsdal1_EngineStartResult();
void mmsdal1_EngineStopped();
// The readers of a pushed message's headers (user-data header, WSP push
// headers) that the phone's message layer gives, taken into the device
// table at the engine's start; until installed the table finds none.
using MmsWdpHeaderReader = int (*)(const uint8_t* header, uint8_t* headerLength, uint16_t* reference,
                                   uint8_t* total, uint8_t* segment);
using MmsWspHeaderReader = int (*)(const uint8_t* pdu, uint8_t* pduType, uint8_t field, uint8_t* value);
void mmsdal1_InstallPushReaders(MmsWdpHeaderReader wdp, MmsWspHeaderReader wsp);

// The maintenance requests: every file of the message boxes (MMS
// directories 11 to 14) deleted; the message index (file "1" of directory
// 11) dumped.
void mmsdal1_18DeleteAllMmsMsgbox();
void mmsdal1_24DumpMmFile();
// Prints a buffer while the dump switch is on: printable bytes as they
// are, others as [xx], 16 to a line.
void MMS_DUMP_BUFFER(const uint8_t* bytes, uint32_t length);

void mmsdal1_2InitAppilcation();
void mmsdal1_5UnInitApplication();
void mmsdal3_0InitialiseEnglishKeyMap();
int mmsdal1_4CharacteristicsTableFind();
// Releases a kernel memory block (nothing for none).
void mmsdal1_7FreeFunctionNoSubBlock(void* block);
// Releases a safe string's text and clears its pointer; the record stays.
void mmsdal1_8FreeMmsSafeString(void* string);
// Releases a safe string's text and the record.
void mmsdal1_9FreeDefServerMSafeString(void* string);
// A free function that frees nothing.
void mmsdal1_6DummyNullFunction(void* object);

// The engine's log hook: two trace lines (file and line, level and
// message, each cut to 199 characters); 1.
int SimLog_AddEntry(const char* text, const char* file, uint16_t line, uint16_t level, int unused);
struct MmsHeapChange {
  int allocated;
  const void* address;
  long size;
  long holes;
  long holesInUse;
  long blocks;
  long blocksInUse;
  const char* file;
  long line;
};
// The engine heap's hook: one trace line.
void MemoryChanged(const MmsHeapChange& change);
void DeviceMemoryBlock(const void* block, uint32_t size);
