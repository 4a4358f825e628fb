// Services of subsystems that are not part of the program, called by its
// start and its hardware layer: one table per subsystem, each with defaults
// that do the least its callers need; an entry left null when a table is
// installed keeps the one in use. A subsystem that provides its
// services installs them at its start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The Wi-Fi interface.
struct HsWifiServices {
  void (*wlc_down)() = nullptr;            // interface down
  int (*wifi_LogVerbose)() = nullptr;      // non-zero while the Wi-Fi log verbosity is on
  int (*wifi_GetLinkQuality)() = nullptr;  // the averaged link quality; none: the kept average
  void (*wifi_DhcpReleaseIfBound)() = nullptr;  // gives a bound lease back; nothing
  // The text of case `item` of the Wi-Fi profile's menu values,
  // NUL-terminated in `size` bytes (size > 0); empty
  void (*wifi_GetMenuItemValue)(uint8_t item, char* out, size_t size) = nullptr;
};

// The call-control front end.
struct HsCallControlServices {
  int (*CallMgr_Start)() = nullptr;  // 0
  int (*CallMgr_IsActive)() = nullptr;  // 1 when a call appearance is active; 0
  // The call's statistics: the received coding (0 G.711 mu-law, 2 G.726,
  // else G.723), packet loss, packetization, network and jitter delays; 0
  int (*CallMgr_ReceivedCoding)() = nullptr;
  int (*CallMgr_PacketLoss)() = nullptr;
  int (*CallMgr_PacketizationDelay)() = nullptr;
  int (*CallMgr_NetworkDelay)() = nullptr;
  int (*CallMgr_JitterDelay)() = nullptr;
};

// The call manager's audio (the program installs the library's at start).
struct HsAudioManagerServices {
  int (*IPTkvdInit)() = nullptr;  // 0
  // The wait tone (call-progress tone 9) and the stop of the tone playing;
  // the defaults do nothing.
  void (*waittone_start)() = nullptr;
  void (*StopTone)() = nullptr;
};

// The DSP's audio device (the program installs the call manager's at start).
struct HsDspServices {
  int (*dsp_Initialize)() = nullptr;  // 0
  // The recursive mutex around audio-device commands, taken before any
  // kernel mutex.
  void (*dsp_mutex_lock)() = nullptr;
  void (*dsp_mutex_unlock)() = nullptr;
  void (*dsp_power_level)(int level) = nullptr;  // SET_POWER: 0 off, 2 on
};

// The melody player: ringtones and the vibrator. The defaults do nothing.
struct HsMelodyServices {
  void (*ring_Init)() = nullptr;
  void (*hmel_StartMelody)(int melody, int volume_index, int kind) = nullptr;
  void (*hmel_StopMelody)() = nullptr;
  void (*hmel_SetVibrator)(int on) = nullptr;
};

// The display toolkit; the defaults do nothing. The refresh names its page
// as MOBI_LCD_INVALID_REQ does: page 4, else the working page when `keep`
// is non-zero, else `page`.
struct HsDisplayServices {
  void (*lcd_Control)(int what, int value) = nullptr;
  void (*lcd_FillScreenAndRefresh)(unsigned short colour) = nullptr;  // 5-6-5
  void (*lcd_DrawStartImage)() = nullptr;
  void (*lcd_SetContrast)(unsigned char value) = nullptr;  // 56 + level, or 65
  void (*lcd_RefreshArea)(int x, int y, int right, int bottom, int keep, int page) = nullptr;
  void (*lcd_WriteFormattedText)(const char* text, int x, int y, int font, int page, int flags) = nullptr;
};

// The MMI's state and its look engine; the defaults do nothing and the
// queries give 0.
struct HsMmiServices {
  int (*lk_IsInCall)() = nullptr;               // 1 while a call is in progress
  int (*lk_IsMmiStateWap)() = nullptr;          // 1 while the MMI is in its browser
  int (*lk_IsInAlertDisplayState)() = nullptr;  // 1 in the alarm or time display state
  void (*lk4_13TimerInterrupt)() = nullptr;     // one 31.25 ms step of the look engine
  void (*eng_ShowText)(int text) = nullptr;     // an engineering text
  int (*lk_HasInCallFlag)() = nullptr;          // 1 while the look flag FL_INCALL is set
  int (*mmi_TakeMelodyVolumePending)() = nullptr;  // the pending-volume flag, cleared
};

// The network supervisor; the default does nothing.
struct HsNetworkSupervisorServices {
  void (*spn_RefreshRegistrationDisplay)(const void* message) = nullptr;
};

// Settings of the display kept by the settings module: the contrast level
// (1 to 15) and the display hold (non-zero: the main light is not dimmed).
extern std::atomic<unsigned char> gv_ContrastLevel;
extern std::atomic<unsigned char> gv_DisplayHold;

// The table of type T in use (one of the tables above).
template <class T>
const T& hs_Services();
// Installs the non-null entries of `services`; the others keep theirs.
template <class T>
void hs_InstallServices(const T& services);
// Puts every entry of every table back to its default.
void hs_ResetNeighbourServices();

// The services under their own names, through their tables.
extern "C" {
int CallMgr_Start(void);
}
uint8_t CallMgr_IsActive();
int wifi_LogVerbose();

// The MMI's bar count of a field level: 1 for 0..2, 2 for 3..14, 3 for
// 15..23, 4 for 24..32, 5 for 33..41, 6 for 42..49, 7 for 50..149, 8 above.
uint8_t pap0_FieldLevelBars(uint8_t level);
