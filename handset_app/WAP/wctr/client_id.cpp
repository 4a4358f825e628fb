/*
 * Keeps the handset's own number and encodes it as the kit's client id. The setter validates and
 * stores the number under a lock, the getter copies it out under the same lock and builds the
 * bytes from its copy, and wctr_ClientIdFill puts the getter into the kit's table of device
 * operations.
 */
#include "handset_app/WAP/wctr/client_id.h"

#include <cstring>
#include <mutex>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr size_t kHeadBytes = 4;
constexpr size_t kFrameBytes = 6;  // head and the two closing zeros

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::string& OwnNumber() {
  static std::string s;
  return s;
}

}  // namespace

void wctr_SetOwnNumber(const char* number) {
  // Reading one character past the maximum is enough to notice a number that is too long without
  // scanning all of it.
  std::string text = number ? std::string(number, strnlen(number, kWctrOwnNumberMax + 1)) : "";
  bool good = !text.empty() && text.size() <= kWctrOwnNumberMax;
  for (size_t i = 0; good && i < text.size(); ++i)
    good = (text[i] >= '0' && text[i] <= '9') || (i == 0 && text[i] == '+' && text.size() > 1);
  std::lock_guard<std::mutex> lock(Lock());
  // A bad number also erases the one stored before.
  OwnNumber() = good ? text : "";
}

int wctr_DevGetClientID(uint8_t* buffer, size_t size, size_t* length) {
  upv2_1SpvTrace(PID_WCTR, "DevGetClientID");
  std::string number;
  {
    std::lock_guard<std::mutex> lock(Lock());
    number = OwnNumber();
  }
  if (number.empty()) {
    upv2_1SpvTrace(PID_WCTR, "*** DevGetClientID(kStsError) -> there is no MSISDN ***");
    return -1;
  }
  const bool international = number[0] == '+';
  const std::string digits = international ? number.substr(1) : number;
  // For "+4912" this is 4 digits plus 6, so 10 bytes: 2, 0, 1, 1, then 4, 9, 1, 2, then 0, 0.
  const size_t need = digits.size() + kFrameBytes;
  if (!buffer) {
    if (length) *length = need;
    upv2_1SpvTrace(PID_WCTR, "*** DevGetClientID(buf == NULL) ***");
    return 0;
  }
  if (size < kFrameBytes || size < need) return -1;
  const uint8_t head[kHeadBytes] = {2, 0, static_cast<uint8_t>(international ? 1 : 2), 1};
  std::memcpy(buffer, head, kHeadBytes);
  // Digits are stored as values 0 to 9, not as characters.
  for (size_t i = 0; i < digits.size(); ++i) buffer[kHeadBytes + i] = static_cast<uint8_t>(digits[i] - '0');
  buffer[kHeadBytes + digits.size()] = 0;
  buffer[kHeadBytes + digits.size() + 1] = 0;
  if (length) *length = need;
  upv2_1SpvTrace(PID_WCTR, "*** DevGetClientID(kStsOK) -> %d bytes ***", static_cast<int>(need));
  return 0;
}

void wctr_ClientIdFill(BrowserDevOps* ops) { ops->DevGetClientID = wctr_DevGetClientID; }
