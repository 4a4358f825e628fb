// The engineering result screens: the page buffer, the text table and the
// two screen messages to the MMI.
#include <cstdio>
#include <cstring>

#include "handset_app/TAT/tatman/mat.h"

char tat_PageBuffer[kTatPages][kTatPageBytes];

namespace {

constexpr size_t kScreenMax = 105;
char g_signed_text[12];
char g_unsigned_text[12];
char g_work[kScreenMax + 1];

void Send(RtkMessageId id, const char* text, uint16_t length) {
  auto* m = static_cast<MatScreenMsg*>(RtkGetMemory(sizeof(MatScreenMsg)));
  if (m == nullptr) return;
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(MatScreenMsg) - sizeof(RtkMessage));
  if (length > sizeof m->text) length = sizeof m->text;
  if (text != nullptr) std::memcpy(m->text, text, length);
  m->length = length;
  tat_Post(PID_MAT, PID_MMI, id, m);
}

// Copies the lines of a table entry to `out` (room for kScreenMax bytes).
uint16_t CopyEntry(uint16_t index, char* out) {
  if (index >= kTatTextCount) return 0;
  const TatTextEntry& e = tat_TextTable[index];
  const uint16_t n = e.size <= kScreenMax ? e.size : static_cast<uint16_t>(kScreenMax);
  std::memcpy(out, e.text, n);
  return n;
}

int CountLines(const char* text, uint16_t length) {
  int lines = 0;
  for (uint16_t i = 0; i < length; ++i) lines += text[i] == '\0';
  return lines;
}

}  // namespace

void tat_FillPages(uint8_t mode) {
  for (auto& page : tat_PageBuffer) {
    for (size_t line = 0; line < kTatPageLines; ++line) {
      char* cell = page + line * kTatLineCells;
      if (mode == 1) {
        for (size_t i = 0; i < kTatLineCells - 1; ++i)
          if (cell[i] == '\0') cell[i] = ' ';
        cell[kTatLineCells - 1] = '\0';
      } else {
        std::memset(cell, ' ', kTatLineCells - 1);
        cell[kTatLineCells - 1] = static_cast<char>(mode);
      }
    }
  }
}

void tat_PutLine(int page, int line, const char* text, int column) {
  if (page < 1 || page > static_cast<int>(kTatPages) || line < 1 || line > static_cast<int>(kTatPageLines) || column < 0 ||
      text == nullptr)
    return;
  char* cell = tat_PageBuffer[page - 1] + (line - 1) * kTatLineCells;
  for (int i = column; i < static_cast<int>(kTatLineCells) - 1 && text[i - column] != '\0'; ++i) cell[i] = text[i - column];
}

void tat_SendScreen(const char* text, uint16_t length) {
  const uint16_t a = tat_State().current_action;
  const bool repeating = a < kTatActionCount && tat_ActionTable[a].repeat_mode != kTatRunOnce;
  Send(repeating ? MAT_ACTION_OK_IND : MAT_ACTION_OVR_CNF, text, length);
}

void tat_SendScreenOnce(const char* text, uint16_t length) { Send(MAT_ACTION_OVR_CNF, text, length); }

void tat_SendPage(int page) {
  if (page < 1 || page > static_cast<int>(kTatPages)) return;
  tat_SendScreen(tat_PageBuffer[page - 1], kTatPageBytes);
}

void tat_SendPersoResult(uint16_t text_id) {
  gv_tat_PersoResult = text_id;
  Send(MAT_ACTION_OVR_CNF, nullptr, 0);
}

uint16_t tat_LinesLength(const char* text, int count) {
  uint16_t length = 0;
  for (int i = 0; i < count && length < kScreenMax + 1; ++i) {
    const size_t n = strnlen(text + length, kScreenMax + 1 - length);
    length = static_cast<uint16_t>(length + n + 1);
  }
  return length;
}

uint16_t tat_PadLines(char* text, int count) {
  uint16_t length = tat_LinesLength(text, count);
  for (int lines = count; lines < static_cast<int>(kTatPageLines) && length < kScreenMax + 1; ++lines) text[length++] = '\0';
  return length;
}

const char* tat_SignedToText(int32_t value) {
  std::snprintf(g_signed_text, sizeof g_signed_text, "%ld", static_cast<long>(value));
  return g_signed_text;
}

const char* tat_UnsignedToText(uint32_t value) {
  std::snprintf(g_unsigned_text, sizeof g_unsigned_text, "%lu", static_cast<unsigned long>(value));
  return g_unsigned_text;
}

void tat_ShowTextLine(uint16_t index) {
  char buffer[kScreenMax + 1] = {};
  const uint16_t n = CopyEntry(index, buffer);
  const uint16_t length = tat_PadLines(buffer, CountLines(buffer, n));
  tat_SendScreen(buffer, length);
}

const char* tat_ShowTextWithValue(uint16_t index, const char* value) {
  std::memset(g_work, 0, sizeof g_work);
  const uint16_t n = CopyEntry(index, g_work);
  const int lines = CountLines(g_work, n);
  if (n > 0 && value != nullptr) {
    const size_t v = std::strlen(value);
    if (n + v > kScreenMax - 1) {
      g_work[n - 1] = '#';
      g_work[n] = '\0';
    } else {
      std::memcpy(g_work + n - 1, value, v + 1);
    }
  }
  tat_PadLines(g_work, lines);
  return g_work;
}

void tat_ShowFailure(uint16_t index) {
  char buffer[kScreenMax + 1] = {};
  const uint16_t last = tat_State().last_action;
  const char* code = last < kTatActionCount ? tat_ActionTable[last].code : "";
  int length = std::snprintf(buffer, sizeof buffer, "Command %s", code) + 1;
  char entry[kScreenMax + 1] = {};
  const uint16_t n = CopyEntry(index, entry);
  if (length + n > static_cast<int>(kScreenMax)) return;
  std::memcpy(buffer + length, entry, n);
  const uint16_t total = tat_PadLines(buffer, 1 + CountLines(entry, n));
  tat_SendScreen(buffer, total);
}

void tat_ShowCommandExecuted() {
  tat_FillPages(0);
  const uint16_t last = tat_State().last_action;
  char code[7] = {};
  if (last < kTatActionCount) std::strncpy(code, tat_ActionTable[last].code, 6);
  std::memcpy(tat_PageBuffer[0], "Command", 7);
  std::memcpy(tat_PageBuffer[0] + kTatLineCells, code, std::strlen(code));
  std::memcpy(tat_PageBuffer[0] + 2 * kTatLineCells, "Executed", 8);
  tat_SendScreen(tat_PageBuffer[0], kTatPageBytes);
}
