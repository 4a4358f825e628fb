// Services of subsystems that are not part of the program, called by its
// start and its hardware layer. They sit in one table whose defaults do
// the least each caller needs; a subsystem that provides one installs it
// at its start.
#pragma once

#include <atomic>

struct HsNeighbourServices {
  int (*wlcd_find_interface)();    // Wi-Fi interface index; -1: none
  int (*CallMgr_Start)();          // call-control front end; 0
  int (*IPTkvdInit)();             // audio manager; 0
  int (*dsp_Initialize)();         // DSP; 0
  void (*dsp_mutex_lock)();        // recursive mutex around audio-device commands
  void (*dsp_mutex_unlock)();
  void (*dsp_power_level)(int level);  // SET_POWER of the audio device: 0 off, 2 on
  // Calls of the environment process into the hardware handlers and the
  // display; the defaults do nothing (reads give 0).
  void (*heci_Start)();                          // masks every PMU source, starts the GPIO thread
  void (*heci_EnableReq)(unsigned mask);         // unmasks PMU sources
  void (*heci_DisableReq)(unsigned mask);        // masks PMU sources
  int (*heci_ReadReq)(unsigned char reg, unsigned char count, unsigned char* out);  // 0: read
  int (*heci_WriteReq)(unsigned char reg, unsigned char value);                     // 0: written
  void (*gpio_DisableInterrupt)(int line);
  void (*dkb_InitKeypad)();
  void (*dkb_DisableKeypad)();
  void (*hacd_Start)();                          // the accessory start-up check
  void (*hsmc_SendInitReq)();                    // starts the SIM card
  void (*ring_Init)();                           // the ringtone player
  void (*dsmc0_PowerDownInterface)();
  void (*clk_SaveDateTime)();                    // the date and time into their settings block
  void (*cyc_SetDisplayState)(int light, int lcd, int clock_display);  // -1 keeps a byte
  void (*hmel_StartMelody)(int melody, int volume_index, int kind);
  void (*hmel_StopMelody)();
  void (*hmel_SetVibrator)(int on);
  void (*lcd_Control)(int what, int value);  // the display's controls; nothing by default
  void (*lcd_FillScreenAndRefresh)(unsigned short colour);  // 5-6-5
  void (*lcd_DrawStartImage)();
  int (*lk_IsInCall)();                          // 1 while a call is in progress
  void (*wlc_down)();                            // Wi-Fi interface down
  void (*eng_ShowText)(int text);                // an engineering text
  // Calls of the cycle process into the display toolkit and the network
  // supervisor; the defaults do nothing (queries give 0).
  void (*lcd_SetContrast)(unsigned char value);  // 56 + level, or 65
  int (*lk_IsMmiStateWap)();                     // 1 while the MMI is in its browser
  void (*lk4_13TimerInterrupt)();                // one 31.25 ms step of the look engine
  void (*spn_RefreshRegistrationDisplay)(const void* message);
  // Display-toolkit calls of the key frame and screen processes; the
  // defaults do nothing (the query gives 0). The refresh names its page
  // as MOBI_LCD_INVALID_REQ does: page 4, else the working page when
  // `keep` is non-zero, else `page`.
  void (*lcd_RefreshArea)(int x, int y, int right, int bottom, int keep, int page);
  void (*lcd_WriteFormattedText)(const char* text, int x, int y, int font, int page, int flags);
  int (*lk_IsInAlertDisplayState)();             // 1 in the alarm or time display state
};

// Settings of the display kept by the settings module: the contrast level
// (1 to 15) and the display hold (non-zero: the main light is not dimmed).
extern std::atomic<unsigned char> gv_ContrastLevel;
extern std::atomic<unsigned char> gv_DisplayHold;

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
