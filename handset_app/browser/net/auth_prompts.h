// Request prompts: the message resource of a request status and its text,
// the rule for confirming a step out of the secure area, and the variables
// of the password page built from a 401 challenge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/base/heap.h"

namespace reqman {

struct StatusMessageRow {
  uint32_t status;
  uint16_t resource;
};
struct MessageText {
  uint16_t resource;
  const char* text;
};
// Generated from data/browser/status_messages.tsv and auth_prompt_texts.tsv.
extern const StatusMessageRow kStatusMessages[];
extern const size_t kStatusMessageCount;
extern const MessageText kMessageTexts[];
extern const size_t kMessageTextCount;

inline constexpr uint16_t kResGenericError = 7714;
inline constexpr uint16_t kResAuthFailedPrefix = 20784;
inline constexpr uint16_t kResAuthFailedSuffix = 20785;
inline constexpr uint16_t kResAuthRequiredPrefix = 20795;
inline constexpr uint16_t kResAuthRequiredSuffix = 20796;

uint16_t StatusToMessageId(uint32_t status);
// The device's text of a resource, else the built-in English one, else "".
std::string MessageTextOf(uint16_t resource);

// 1 when the user must confirm leaving the secure area for the action's URL.
int ReqNeedsSecurePrompt(HZN32MID action, HZN32MID previousUrl);

using PageVars = std::vector<std::pair<std::string, std::string>>;
// The password page's variables for a WWW-Authenticate value; false when it
// holds no challenge that parses. retried: the failed request carried an
// Authorization header.
bool PasswordPageVars(const char* challengeHeader, bool retried, PageVars* vars);

}  // namespace reqman
