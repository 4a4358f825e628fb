// The message viewer's header above the engine's client area: the status
// and storage icons, the date and time or "Sent" / "To Send", the client
// area's background, the separator and the softkeys; and the WAP push
// message's variant.
#pragma once

#include <cstdint>

// SMS status bytes of the header.
inline constexpr uint8_t kTsnStatusRead = 1;
inline constexpr uint8_t kTsnStatusUnread = 3;
inline constexpr uint8_t kTsnStatusSent = 5;
inline constexpr uint8_t kTsnStatusToSend = 7;

// Drawn in screen memory without refresh; storage 1 is the handset, else
// the SIM; inList: the message is part of a list.
void tsn_DrawViewerHeader(uint8_t status, uint8_t storage, uint8_t inList);
// The push message's header: its icon kind (1 read, 3 unread) and its two
// header texts.
void tsn_DrawPushHeader(uint8_t kind, const char* first, const char* second);
