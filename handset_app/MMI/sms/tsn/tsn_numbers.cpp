/*
 * Gathers the dialable numbers of a message and its sender, and picks the recipient entry's
 * softkeys. The scan is one pass: a character that can start a number opens slot n of out, further
 * digits fill it, and the first character that does not fit closes it, which keeps the slot or
 * wipes it for the next candidate. The softkey part shares no state with the scan.
 */
#include "handset_app/MMI/sms/tsn/tsn_numbers.h"

#include <cstring>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk7_title.h"

namespace {

constexpr size_t kNumberChars = kTsnNumberSize - 1;
constexpr uint16_t kSoftkeyOk = 88, kSoftkeyPhonebook = 94, kSoftkeyAdd = 95, kSoftkeyBack = 93, kSoftkeyExit = 89;
constexpr uint8_t kSoftkeySelector = 8;
constexpr int8_t kRecipientsWithRoom = 4;

bool Dial(uint16_t c) { return c == '*' || c == '#' || (c >= '0' && c <= '9'); }
bool Starts(uint16_t c) { return Dial(c) || c == '+'; }

// A number long enough to keep: more than 2 characters, more than 3 with '+'.
bool Kept(const char* n) {
  const size_t length = std::strlen(n);
  return n[0] == '+' ? length > 3 : length > 2;
}

}  // namespace

uint8_t tsn_ExtractNumbers(const uint16_t* text, size_t length, const char* sender, char (*out)[kTsnNumberSize]) {
  std::memset(out, 0, kTsnMaxNumbers * kTsnNumberSize);
  uint8_t n = 0;
  // The sender is not put through Kept, so a short one such as "12" is taken; one with a letter or
  // over 22 characters is left out, not cut.
  if (sender != nullptr && sender[0] != '\0') {
    bool dialable = true;
    for (const char* p = sender; *p != '\0'; ++p) dialable = dialable && Starts(static_cast<uint8_t>(*p));
    if (dialable && std::strlen(sender) <= kNumberChars) std::memcpy(out[n++], sender, std::strlen(sender));
  }
  if (text == nullptr) return n;
  size_t at = 0;
  bool open = false;
  int blanks = 0;
  // Ends the open number: kept, or cleared for reuse.
  auto end = [&]() {
    if (Kept(out[n])) {
      ++n;
    } else {
      std::memset(out[n], 0, kTsnNumberSize);
    }
    open = false;
  };
  for (size_t i = 0; i < length && n < kTsnMaxNumbers; ++i) {
    const uint16_t c = text[i];
    if (open) {
      if (Dial(c)) {
        // Digits past the 22nd are dropped but the number stays open, so the tail does not become
        // a number of its own.
        if (at < kNumberChars) out[n][at++] = static_cast<char>(c);
        blanks = 0;
        continue;
      }
      // One blank is bridged, a second in a row ends the number: "12 34" gives 1234.
      if (c == ' ' && ++blanks < 2) continue;
      if (c == '-') {
        blanks = 0;
        continue;
      }
      end();
      if (n >= kTsnMaxNumbers) break;
    }
    // The character that ended a number may start the next.
    if (Starts(c)) {
      open = true;
      blanks = 0;
      at = 0;
      out[n][at++] = static_cast<char>(c);
    }
  }
  if (open && n < kTsnMaxNumbers) end();
  return n;
}

void tsn_UpdateEditSoftkeys(int8_t position) {
  lk3_1SetEditBufferPosition(1);
  const char* text = lk3_3ReadEditBuffer();
  const bool has_text = text != nullptr && text[0] != '\0';
  // Below position 4 the right key is the add key whatever the slot holds; the text decides only
  // from 4 on.
  const uint16_t right = position < kRecipientsWithRoom ? kSoftkeyAdd : has_text ? kSoftkeyBack : kSoftkeyExit;
  SoftkeyDisplayInvalid(kSoftkeySelector, has_text ? kSoftkeyOk : kSoftkeyPhonebook, right);
}
