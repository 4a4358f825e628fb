// Display driver services of the look engine: the image window, key
// tones, the global (stopwatch) timer, and the backlight, LCD-control,
// switch-off, keypad-lock, microphone, organ and volume requests to the
// handler processes. All run in the MMI task but lk4_13TimerInterrupt,
// which runs in the CYC task.
#pragma once

#include <atomic>
#include <cstdint>

// Key tones of the scripts: an accepted and a refused key.
constexpr uint8_t kLkKeyToneAccepted = 0x51;
constexpr uint8_t kLkKeyToneRefused = 0x6E;
// Melody ids that still play while the handset switches off.
constexpr uint8_t kLkSwitchOffMelodyA = 0xA3;
constexpr uint8_t kLkSwitchOffMelodyB = 0xA5;
// The editor type of the edit display with per-key tones.
constexpr uint8_t kLkPerKeyToneEditor = 12;

// Advance of the global timer per CYC period, in microseconds.
constexpr uint32_t kLkGlobalTimerStepUs = 31250;
// lk4_SetAMRVolume's result when nothing is sent.
constexpr int kLkVolumeNotSent = 12;

// What the settings and MMI modules set for the services here.
extern std::atomic<uint8_t> keytone_volume;           // key-tone volume
extern std::atomic<uint8_t> gv_KeyToneSetting;        // 0 to 4; 3 and 4 sound
extern std::atomic<uint8_t> gv_KeyToneSuppress;       // 1: no key tone
extern std::atomic<uint8_t> gv_SilentKeys;            // non-zero: no key tone
extern std::atomic<uint8_t> gv_PerKeyTone;            // 1: per-key tones in the dial editor
extern std::atomic<uint8_t> gv_MmiCarKitState;        // non-zero: a car kit is attached
extern std::atomic<uint8_t> gv_CarKitKeyToneVolume;
extern std::atomic<uint8_t> gv_EditDisplayType;       // editor type of the edit display
extern std::atomic<uint8_t> gv_LightTimerFlag;        // 1: timed backlight allowed
extern std::atomic<uint8_t> gv_BacklightSetting;      // 0 to 4
extern std::atomic<uint8_t> gv_AccessoryState2;       // 1: volume requests pass with kind-2 accessory
extern std::atomic<uint8_t> gv_GlobalTimerKeepRunning;
extern std::atomic<uint8_t> gv_StopwatchState;        // 1 to 4: the stopwatch needs the timer

// Neighbour queries, replaceable by their owners (defaults: no own call,
// no accessory of the kind).
extern uint8_t (*gp_lk4_HasOwnCall)();
extern uint8_t (*gp_lk4_AccessoryFlag)(uint8_t kind);

// Key-tone table row: key code and the tones of settings 3 and 4.
struct LkKeyTone {
  uint8_t key;
  uint8_t setting3;
  uint8_t setting4;
};
constexpr LkKeyTone kLkKeyTones[12] = {
    {0x7C, 0xAD, 0xB9}, {0x73, 0xAE, 0xBA}, {0x74, 0xAF, 0xBB}, {0x75, 0xB0, 0xBC},
    {0x76, 0xB1, 0xBD}, {0x77, 0xB2, 0xBE}, {0x78, 0xB3, 0xBF}, {0x79, 0xB4, 0xC0},
    {0x7A, 0xB5, 0xC1}, {0x7B, 0xB6, 0xC2}, {0x7D, 0xB7, 0xC3}, {0x7E, 0xB8, 0xC4},
};

extern "C" {

void lk4_0InitLCD(void);
void lk4_7Clear(void);
void lk4_SendLcdCtrlReq(uint16_t code, uint16_t value);
void lk4_3SwitchOff(void);
void lk4_KeylockInd(uint8_t locked);
void lk4_4Mute(uint8_t flag);
void lk4_9ChangeOrgan(uint8_t organ, uint8_t option);
// kLkVolumeNotSent when no request is sent, else 0.
int lk4_SetAMRVolume(uint8_t volume);
void lk4_BackLight(uint8_t mode, uint32_t seconds, uint8_t timed);
// Non-zero: the volume keys go to the browser while it shows a page (0).
extern uint8_t Flip_On_Off_Flag;

// Draws an image into the page of the selector when `bitmap` is not null,
// then refreshes (x, y, width, height) when `invalidate` is non-zero.
void lk4_8GraphicWindow(uint8_t page_selector, int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t size,
                        uint8_t bit_size, uint8_t format, const uint8_t* bitmap, uint8_t raster, uint8_t invalidate);

void generate_key_tone(uint8_t key);
uint8_t lk4_GetKeyToneVolume(void);
// Plays a melody; while the handset switches off only 0xA3 and 0xA5.
void hmel1_20SendStartMessage_chk(uint8_t melody, uint8_t volume, uint8_t mode);

// The global timer: one microsecond count read and advanced without a
// lock. Start and stop clear it.
void lk_StartGlobalTimer(void);
void lk_StopGlobalTimer(void);
void lk4_13TimerInterrupt(void);

}  // extern "C"

// Unit 0 seconds, 1 tenths, 2 hundredths, 3 milliseconds, 4 microseconds;
// any other unit 0.
int64_t lk_GetGlobalTimerValue(uint8_t unit);
// Sets the count (tests, and the organizer resuming a stopwatch).
void lk_SetGlobalTimerMicroseconds(uint64_t us);

// The display driver's services as the dispatcher, the editor and the
// opcode families call them: the driver's own entries, which a test may
// replace and put back; the device's start is the display start's
// (lk4driv_open), nothing without it.
struct LkDriverServices {
  void (*lk4_0InitLCD)();
  void (*lk4_KeylockInd)(uint8_t locked);
  void (*generate_key_tone)(uint8_t tone);
  void (*lcd_OpenDevice)();
};
extern LkDriverServices gs_lk_DriverServices;
