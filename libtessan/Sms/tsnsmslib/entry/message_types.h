// The engine's event types (those the entry and the navigator name; the
// objects know the others).
#pragma once

#include <cstdint>

inline constexpr uint32_t kClientTimerExpired = 0;
inline constexpr uint32_t kClientStoreContext = 1;
inline constexpr uint32_t kClientRestoreContext = 2;
inline constexpr uint32_t kClientExit = 3;
inline constexpr uint32_t kClientShowReceived = 17;
inline constexpr uint32_t kClientEditReceived = 21;
inline constexpr uint32_t kClientOpenComposer = 22;
inline constexpr uint32_t kClientScrollInfo = 12;  // data: three 16-bit values
inline constexpr uint32_t kClientIsSmart = 27;
inline constexpr uint32_t kClientIsUserPrompt = 33;
inline constexpr uint32_t kClientRedraw = 34;
inline constexpr uint32_t kClientDisplayMode = 35;
inline constexpr uint32_t kClientNotify = 36;
inline constexpr uint32_t kClientStoreSegment = 37;
inline constexpr uint32_t kClientSoftkey = 43;
inline constexpr uint32_t kClientBack = 46;
// The device's asynchronous operation finished, or failed.
inline constexpr uint32_t kClientAsyncDone = 59;
inline constexpr uint32_t kClientAsyncFailed = 60;
// The device's control record changed (data: the record).
inline constexpr uint32_t kClientControlChange = 62;
// Navigation keys: previous and next entry, and their second keys.
inline constexpr uint32_t kClientKeyUp = 47;
inline constexpr uint32_t kClientKeyDown = 49;
// The left and right keys.
inline constexpr uint32_t kClientKeyLeft = 51;
inline constexpr uint32_t kClientKeyRight = 53;
inline constexpr uint32_t kClientKeyUpAlternative = 55;
inline constexpr uint32_t kClientKeyDownAlternative = 57;
// Kinds of kClientNotify.
inline constexpr uint32_t kNotifyNone = 0;
inline constexpr uint32_t kNotifyNewMessage = 15;
// The engine's start (data: the start record).
inline constexpr uint32_t kNotifyStart = 16;
inline constexpr uint32_t kNotifyToFront = 18;
inline constexpr uint32_t kNotifyCovered = 19;
// Run the highlighted item of the menu in front.
inline constexpr uint32_t kNotifyRunItem = 23;
