// The file access server SPA (process 37, task 14): whole-file operations
// in application directories, named by UCS-2 name or index, over the file
// server FSS and the media manager MEA.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/spa/spa_messages.h"
#include "handset_app/rtk/rtk.h"

constexpr uint8_t kSpaModule = 230;  // module code of SPA's unexpected events
// Generated names of the file-name request: suffixes 00 to 99.
constexpr uint16_t kSpaMaxSuffixes = 100;
// Longest joined path.
constexpr size_t kSpaMaxPath = 255;

extern const RtkTransition s_spa_Idle[];
extern const RtkTransition s_spa_ListStatus[];
extern const RtkTransition s_spa_Save[];
extern const RtkTransition s_spa_Read[];
extern const RtkTransition s_spa_GetFileName[];
extern const RtkTransition s_spa_Rename[];
extern const RtkTransition s_spa_Remove[];
extern const RtkTransition s_spa_Modify[];
extern const RtkTransition s_spa_Stat[];
extern const RtkTransition s_spa_DirSize[];
extern const RtkTransition s_spa_MemoryStatus[];
extern const RtkTransition s_spa_GetIndex[];
extern const RtkTransition s_spa_Common[];
extern const RtkTransition* const a_spa_StateList[];

extern "C" void spa0_0InitInstance(void);

// The encoded POSIX name of a counted UCS-2 name into dest (44 bytes).
void spa3_01ConvertUCS2ToPOSIX(const uint8_t* ucs2, char* dest);
// The counted UCS-2 name of an encoded name; 0 when it is not one.
uint8_t spa3_02ConvertPOSIXToUCS2(const char* posix, uint8_t* ucs2);
void spa3_05ConvertFSSErrorInSPAError(uint32_t fss, uint8_t* spa);
void spa3_06ConvertMEAErrorInSPAError(uint8_t mea, uint8_t* spa);
// The generated name {6, index digits, '-', counter digits}.
void spa3_08MakeDefaultFileName(uint8_t* ucs2, uint16_t index, uint16_t counter);
