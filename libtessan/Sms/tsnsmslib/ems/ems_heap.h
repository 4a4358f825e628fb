// The content model's short forms of the engine heap and byte utilities.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"

inline void* EmsAlloc(uint32_t bytes) { return MemMgr_Allocate(bytes); }
inline void EmsFree(const void* p) { MemMgr_Deallocate(const_cast<void*>(p)); }
inline void EmsZero(void* p, uint32_t bytes) { MEM_SET(p, 0, bytes); }
inline void EmsCopy(void* d, const void* s, uint32_t bytes) { MEM_CPY(d, s, bytes); }
