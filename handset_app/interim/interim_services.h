// The entry points of neighbouring subsystems that the start sequence and
// the kernel's task bodies call. Each does what its contract asks at the
// least (mostly: create its process's instance); the process-table rows
// (rtk_tasks.cpp) point at the states below.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

// The state every state-machine process of this file starts in: one
// default row that reports the unexpected message as a non-blocking defence.
extern const RtkTransition s_interim_DefaultState[];
// ENV's state: its power-on sequence as far as starting the flash writer
// and loading the settings sections.
extern const RtkTransition s_interim_EnvState[];
// The message function of a function process of this file: the same report.
int interim_UnexpectedMessage(RtkReceived* received);

extern "C" {

// ---- System start --------------------------------------------------------
int wlcd_find_interface(void);   // Wi-Fi: -1, no interface
int CallMgr_Start(void);         // call-control front end: 0
int IPTkvdInit(void);            // audio manager: 0

// ---- Task bodies ---------------------------------------------------------
void hau_Init(void);             // task 1: audio handler start
void hacd_CreateProcess(void);   // task 3: HACD instance
void siptxinit(void);            // task 4: queue-2 router; waits for the stop
void siprxinit(void);            // task 5
void sap_InitProcess(void);      // task 6
void hkbd_Init(void);            // task 7: HKBD instance
void acc1_100InitInstance(void);
void spe1_100InitInstance(void); // task 9
void spm0_0InitProcess(void);
void spd0_0InitInstance(void);
void sps1_0InitProcess(void);
void spn0_0Init(void);
void spc0_CreateProcessInstance(void);
void spp_InitProcess(void);
void smm1_0InitProcess(void);
void spg0_01InitInstance(void);
void spi0_01InitInstance(void);
void edp0_0Init(void);           // task 10
void stk0_0InitProcess(void);
void mmi_StartProcess(void);
void smc0_0Init(void);
void smo2_00InitInstance(void);
void smb0_0InitInstance(void);
void spa0_0InitInstance(void);   // task 14
void wifi0_0Init(void);          // task 15
void prov0_0Init(void);
void mmsctr0_0Init(void);        // task 17
void mmspci0_0Init(void);
void mmsmedia0_0Init(void);      // task 18
void mmsnet0_0Init(void);        // task 19
void wctr_InitProcess(void);     // task 21
void wnt_InitProcess(void);

// ---- Start job of task 0 -------------------------------------------------
int dsp_Initialize(void);                // DSP: 0
void rap0_SortBroadcastedMessages(void); // application router's broadcast table

// ---- Audio device of the call-manager library (hw's sleep vote) ----------
// Declared in hw/hw_services.h: dsp_mutex_lock and dsp_mutex_unlock (one
// recursive mutex), dsp_power_level (no device: nothing).

// ---- Environment process state (read by the hardware layer) ------------
uint8_t hen_GetBacklightLock(void);  // 0: backlight switching allowed
uint8_t hen_GetEnvState(void);       // 0: the state before power-on

}  // extern "C"
