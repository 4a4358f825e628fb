// The media manager MEA (process 38, task 14): application paths, content
// types and sizes, directory sizes walked through the file server, the
// memory status of the file volume, its format and the switch-off of the
// applications and the volume.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/mea/mea_table.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

constexpr uint8_t kMeaTask = kRtkProcessTask[PID_MEA];
constexpr uint8_t kMeaModule = 0xE5;

constexpr uint32_t kMeaShutdownTicks = 768;

constexpr uint8_t kMeaEnvPid = PID_ENV;

// The process's states, in the order of the unexpected-event index.
extern const RtkTransition s_mea_Starting[];
extern const RtkTransition s_mea_Ready[];
extern const RtkTransition s_mea_DirectorySize[];
extern const RtkTransition s_mea_MemoryStatus[];
extern const RtkTransition s_mea_ShutdownApplications[];
extern const RtkTransition s_mea_ShutdownVolume[];
extern const RtkTransition* const kMeaStates[];

// Creates MEA's single instance (task start) and forgets any earlier walk.
void mea_Init();
