// Services of subsystems that are not part of the program, called by its
// start and its hardware layer. They sit in one table whose defaults do
// the least each caller needs; a subsystem that provides one installs it
// at its start.
#pragma once

struct HsNeighbourServices {
  int (*wlcd_find_interface)();    // Wi-Fi interface index; -1: none
  int (*CallMgr_Start)();          // call-control front end; 0
  int (*IPTkvdInit)();             // audio manager; 0
  int (*dsp_Initialize)();         // DSP; 0
  void (*dsp_mutex_lock)();        // recursive mutex around audio-device commands
  void (*dsp_mutex_unlock)();
  void (*dsp_power_level)(int level);  // SET_POWER of the audio device: 0 off, 2 on
};

// The table in use.
const HsNeighbourServices& hs_NeighbourServices();
// Installs the non-null entries of `services`; the others keep theirs.
void hs_InstallNeighbourServices(const HsNeighbourServices& services);
// Puts every entry back to its default.
void hs_ResetNeighbourServices();

// The services under their own names, through the table.
extern "C" {
int wlcd_find_interface(void);
int CallMgr_Start(void);
int IPTkvdInit(void);
int dsp_Initialize(void);
// Taken before any kernel mutex.
void dsp_mutex_lock(void);
void dsp_mutex_unlock(void);
void dsp_power_level(int level);
}
