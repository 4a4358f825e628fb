// The browser's keys: the editor's key information turned into the kit's
// key codes (with the rules while a page is being fetched), one key tone
// per key from the kit's verdict, the kit's UI context, and the go to an
// address from the MMI task.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/WAP/wctr/wui_screen.h"

struct BrowserDevOps;

// Key types of the editor's key information.
inline constexpr uint8_t kWuiKeyDigit = 3;
inline constexpr uint8_t kWuiKeyEnd = 9;
inline constexpr uint8_t kWuiKeySoft1 = 14;
inline constexpr uint8_t kWuiKeySoft2 = 15;
inline constexpr uint8_t kWuiKeyVolumeUp = 16;
inline constexpr uint8_t kWuiKeyMenu = 18;
inline constexpr uint8_t kWuiKeyVolumeDown = 19;
inline constexpr uint8_t kWuiKeyFolderClosed = 25;
// Digit key values 1 to 9, then "0", "*" and "#".
inline constexpr uint8_t kWuiValueZero = 10;
inline constexpr uint8_t kWuiValueStar = 11;
inline constexpr uint8_t kWuiValueHash = 12;
// Press kinds.
inline constexpr uint8_t kWuiPress = 0;
inline constexpr uint8_t kWuiLongPress = 1;
inline constexpr uint8_t kWuiRepeat = 2;

// The kit's key codes (event class 1).
inline constexpr uint16_t kKitKeyClass = 1;
inline constexpr uint16_t kKitKeyZero = 48;
inline constexpr uint16_t kKitKeySelect = 208;
inline constexpr uint16_t kKitKeyEnd = 209;
inline constexpr uint16_t kKitKeyUp = 210;
inline constexpr uint16_t kKitKeyDown = 211;
inline constexpr uint16_t kKitKeySoft1 = 212;
inline constexpr uint16_t kKitKeySoft2 = 213;
inline constexpr uint16_t kKitKeyClear = 224;
inline constexpr uint16_t kKitKeyClearLong = 225;
inline constexpr uint16_t kKitKeyVolumeUp = 226;
inline constexpr uint16_t kKitKeyVolumeDown = 227;
inline constexpr uint16_t kKitKeyDelete = 231;
inline constexpr uint16_t kKitKeyLeft = 232;
inline constexpr uint16_t kKitKeyRight = 233;
inline constexpr uint16_t kKitKeyStar = 235;
inline constexpr uint16_t kKitKeyShift = 236;

// Key tones: an accepted and a refused key.
inline constexpr uint8_t kWuiToneLegal = 81;
inline constexpr uint8_t kWuiToneIllegal = 110;
// The UI context of text entry, and the two that stop the cursor.
inline constexpr int kWuiContextTextEntry = 4;
// Deactivation reasons of the end key and of the folder closing.
inline constexpr uint8_t kWuiReasonEndKey = 8;
inline constexpr uint8_t kWuiReasonFolder = 5;

// The display toolkit's services the keys use; the MMI's wap module
// installs them at its start (nothing happens without them).
struct WuiKeyServices {
  void (*key_tone)(uint8_t tone) = nullptr;
  void (*back_light)(uint8_t first, uint32_t second, uint8_t on) = nullptr;
  // The toolkit's Flip_On_Off_Flag (non-zero: the volume keys go to the kit).
  uint8_t (*flip_flag)() = nullptr;
};
void wui_SetKeyServices(const WuiKeyServices& services);

// A wait is running: gv_IsNowConnecting, the screen's (wui_screen.h).
// The kit's UI context word.
extern "C" std::atomic<int32_t> v_wui_CurrentContext;

// Translates a key and posts it to the kit, which is then run; the run's
// result (low byte), or 0 when nothing was posted.
uint8_t wui4_4KeyInfotreatment(uint8_t type, uint8_t value, uint8_t press);
uint16_t wui4_16KeyHashMngt(uint8_t press);
uint16_t wui4_23KeySoftkeyMngt(uint8_t type, uint8_t press);
// The kit's verdict on the last key: the key tone, once.
void DevKeyLegal(int key, int legal);
int DevCurrentContext(int flags, void* context);
// Opens an address in the running kit from the MMI task: the start event
// and the go, then the kit runs; all under the kit lock.
void wui_GotoURL(const char* url);
// The session reset: no tone armed, no key pending.
void wui_ResetKeys();
bool wui_KeyToneArmed();
bool wui_KeyPending();

void wctr_KeysFill(BrowserDevOps* ops);
