// The header of a message view: the date and time texts a caller placed
// in the two header buffers, each on its own line under the screen's
// title.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kSmsViewHeaderBytes = 15;
extern char gv_SmsViewHeaderDate[kSmsViewHeaderBytes];
extern char gv_SmsViewHeaderTime[kSmsViewHeaderBytes];

// Draws the header (the icon kind names the message's kind; no kind has a
// picture of its own yet) and refreshes its lines.
void sms_DrawMessageViewHeader(uint8_t icon_kind);
