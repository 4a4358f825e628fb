// The editor kinds that edit a field: date, time, time step, calculator,
// conversion and IP address.
#include <cstdio>
#include <cstring>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/PROT/spv/edp/edp2pars.h"
#include "handset_app/PROT/spv/edp/edp_kinds.h"
#include "handset_app/PROT/spv/edp/edp_send.h"
#include "handset_app/PROT/spv/edp/edp_text.h"
#include "handset_app/trace/trace.h"

namespace {

#define EDP1_TRACE(...) EDP_TRACE_AT("edp1", __VA_ARGS__)

constexpr char kOperators[] = "+-*/%()";

// Time digit limits by mode & 3: highest digits of positions 0..4, lowest,
// highest hour, lowest hour.
constexpr uint8_t kTimeLimits[3][12] = {
    {2, 3, 0, 5, 9, 0, 0, 0, 0, 0, 23, 0},
    {1, 2, 0, 5, 9, 0, 1, 0, 0, 0, 12, 1},
    {9, 9, 0, 5, 9, 0, 0, 0, 0, 0, 99, 0},
};
// Year windows by mode 0..6: third digit after "19" must exceed, third
// after "20" at most, fourth after "19" at least, fourth after "209" at most.
constexpr uint8_t kYearWindow[7][4] = {
    {0, 2, 0, 9}, {0, 2, 0, 9}, {8, 2, 0, 9}, {8, 2, 0, 9}, {0, 2, 0, 9}, {8, 2, 0, 9}, {8, 9, 9, 8},
};
constexpr uint8_t kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The calculator and conversion records.
struct Calculator {
  char expression[51];
  uint8_t op_pos;
  uint8_t op_pending;
  uint8_t point;
} g_calc{};
char g_local_result[30];
uint8_t g_local_result_shown = 0;

struct Conversion {
  char value[16];
  uint8_t kind;
  uint8_t locked;
  uint8_t point;
  uint8_t minus;
} g_conv{};


}  // namespace

namespace edp_ops {

// ---- Date kind ---------------------------------------------------------------------

bool YearFirst() { return gv_org_DateFormat.load() != 0; }

const char* DateForm(bool dashed) {
  if (YearFirst()) return dashed ? "----/--/--" : "    /  /  ";
  return dashed ? "--/--/----" : "  /  /    ";
}

// Positions: day, month, year starts in the form.
struct DatePos {
  uint8_t day, month, year;
};
DatePos Positions() { return YearFirst() ? DatePos{8, 5, 0} : DatePos{0, 3, 6}; }
constexpr uint16_t kDateLast = 9;

void DateInit(EdpEditor* ed) {
  const uint8_t mode = ed->s.mode;
  ed->cursor = 0;
  if (ed->text_size < 11) return;
  if (ed->text[0] == '\0') {
    if (mode <= 3) std::snprintf(ed->text, ed->text_size, "%s", DateForm((mode & 1) != 0));
    return;
  }
  const char* form = DateForm((mode & 1) != 0);
  const char sep = form[2] == '/' || form[2] == '-' ? form[2] : '/';
  // The parts between the separators of the given text.
  char parts[3][8] = {{0}, {0}, {0}};
  const char* p = ed->text;
  for (int i = 0; i < 3; ++i) {
    int n = 0;
    while (*p != '\0' && *p != sep && *p != '/') {
      if (n < 7) parts[i][n++] = *p;
      ++p;
    }
    if (*p != '\0') ++p;
  }
  auto two = [](const char* part, char* out) {
    const size_t n = std::strlen(part);
    if (n == 0) std::memcpy(out, "00", 2);
    else if (n == 1) out[0] = '0', out[1] = part[0];
    else out[0] = part[0], out[1] = part[1];
  };
  char out[11];
  std::memcpy(out, form, 11);
  const bool year_first = YearFirst();
  const char* day = year_first ? parts[2] : parts[0];
  const char* month = parts[1];
  const char* year = year_first ? parts[0] : parts[2];
  const DatePos pos = Positions();
  two(day, out + pos.day);
  two(month, out + pos.month);
  const size_t yn = std::strlen(year);
  if (yn == 0 && year_first) {
    std::memcpy(out + pos.year, "0000", 4);
  } else {
    for (size_t i = 0; i < 4 && i < yn; ++i) out[pos.year + i] = year[i];
  }
  out[10] = '\0';
  std::snprintf(ed->text, ed->text_size, "%s", out);
}

int DigitAt(const char* t, int i) { return t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : -1; }

bool DateDigitOk(const EdpEditor* ed, uint16_t at, int d) {
  const char* t = ed->text;
  const DatePos pos = Positions();
  const uint8_t mode = ed->s.mode <= 6 ? ed->s.mode : 0;
  const uint8_t* w = kYearWindow[mode];
  auto month_value = [&]() { return DigitAt(t, pos.month) * 10 + DigitAt(t, pos.month + 1); };
  auto day_value = [&]() { return DigitAt(t, pos.day) * 10 + DigitAt(t, pos.day + 1); };
  if (at == pos.day) return d <= 3;
  if (at == pos.day + 1) {
    const int tens = DigitAt(t, pos.day);
    const int v = (tens < 0 ? 0 : tens) * 10 + d;
    return v >= 1 && v <= 31;
  }
  if (at == pos.month) return d <= 1;
  if (at == pos.month + 1) {
    const int tens = DigitAt(t, pos.month);
    const int v = (tens < 0 ? 0 : tens) * 10 + d;
    if (v < 1 || v > 12) return false;
    if (!YearFirst() && DigitAt(t, pos.day) >= 0 && DigitAt(t, pos.day + 1) >= 0) return day_value() <= kMonthDays[v - 1];
    return true;
  }
  const int y0 = DigitAt(t, pos.year), y1 = DigitAt(t, pos.year + 1), y2 = DigitAt(t, pos.year + 2);
  if (at == pos.year) return d == 1 || d == 2;
  if (at == pos.year + 1) return (y0 == 1 && d == 9) || (y0 == 2 && d == 0);
  if (at == pos.year + 2) {
    if (y0 == 1 && y1 == 9) return d > w[0];
    if (y0 == 2 && y1 == 0) return d <= w[1];
    return false;
  }
  if (at == pos.year + 3) {
    if (y0 == 1 && y1 == 9 && d < w[2]) return false;
    if (y0 == 2 && y1 == 0 && y2 == 9 && d > w[3]) return false;
    // 29 February only in a year divisible by four.
    if (DigitAt(t, pos.day) == 2 && DigitAt(t, pos.day + 1) == 9 && DigitAt(t, pos.month) == 0 &&
        DigitAt(t, pos.month + 1) == 2 && YearFirst() == false) {
      const int last_two = (y2 < 0 ? 0 : y2) * 10 + d;
      if (last_two % 4 != 0) return false;
    }
    (void)month_value;
    return true;
  }
  return false;
}

bool IsDateSeparator(const EdpEditor* ed, uint16_t at) { return at < 10 && (ed->text[at] == '/' || ed->text[at] == '-') && (at == 2 || at == 5 || at == 4 || at == 7) && (YearFirst() ? (at == 4 || at == 7) : (at == 2 || at == 5)); }

void AddDateDigit(EdpEditor* ed, uint8_t value, uint8_t press) {
  if (press == kEdpLongPress) return;
  if (edp_Status(ed) == kEdpStatusFull || value < 1 || value > 10) {
    EDP1_TRACE("\t\t\t Not Add digit because full");
    edp1_105ForwardKeyInfo(0);
    return;
  }
  const int d = value == 10 ? 0 : value;
  const uint16_t at = ed->cursor;
  if (at > kDateLast || edp_Len(ed) < 10 || !DateDigitOk(ed, at, d)) {
    EDP1_TRACE("\t\t\t Not Add (bad) digit : Digit =%d", d);
    edp1_105ForwardKeyInfo(0);
    return;
  }
  ed->text[at] = static_cast<char>('0' + d);
  uint16_t next = static_cast<uint16_t>(at + 1);
  while (next <= kDateLast && IsDateSeparator(ed, next)) ++next;
  ed->cursor = next > kDateLast ? kEdpCursorFull : next;
  edp_KeyTone(value);
  edp_Echo(ed);
}

void DateLeft(EdpEditor* ed, uint8_t press) {
  if (ed->cursor == 0) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (press == kEdpLongPress) {
    ed->cursor = 0;
  } else {
    uint16_t c = ed->cursor == kEdpCursorFull || ed->cursor > kDateLast ? kDateLast : static_cast<uint16_t>(ed->cursor - 1);
    while (c > 0 && IsDateSeparator(ed, c)) --c;
    ed->cursor = c;
  }
  edp_Tone(kEdpToneClick);
  edp_Echo(ed);
}

void DateRight(EdpEditor* ed, uint8_t press) {
  if (ed->cursor == kEdpCursorFull || ed->cursor >= kDateLast) {
    ed->cursor = kDateLast;
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (press == kEdpLongPress) {
    ed->cursor = kDateLast;
  } else {
    uint16_t c = static_cast<uint16_t>(ed->cursor + 1);
    while (c < kDateLast && IsDateSeparator(ed, c)) ++c;
    ed->cursor = c;
  }
  edp_Tone(kEdpToneClick);
  edp_Echo(ed);
}

// ---- Time kinds ---------------------------------------------------------------------

constexpr uint16_t kTimeLast = 4;

bool TimeDigitOk(const EdpEditor* ed, uint16_t at, int d) {
  if (at > kTimeLast || at == 2) return false;
  const uint8_t* row = kTimeLimits[(ed->s.mode & 3) < 3 ? (ed->s.mode & 3) : 0];
  int high = row[at], low = row[5 + at];
  if (at == 1) {
    const int first = DigitAt(ed->text, 0);
    if (first != row[0]) high = 9;
    if (first != row[5]) low = 0;
  }
  return d >= low && d <= high;
}

bool TypeTimeDigit(EdpEditor* ed, int d) {
  const uint16_t at = ed->cursor;
  if (!TimeDigitOk(ed, at, d)) return false;
  ed->text[at] = static_cast<char>('0' + d);
  uint16_t next = static_cast<uint16_t>(at + 1);
  if (next == 2) next = 3;
  ed->cursor = next > kTimeLast ? kEdpCursorFull : next;
  return true;
}

void TimeInit(EdpEditor* ed) {
  if (gv_org_TimeFormat.load() == 1 && ed->s.mode != 2) ed->s.mode = 1;
  const char* form = (ed->s.mode / 2) % 2 == 0 ? "  :  " : "--:--";
  ed->cursor = 0;
  if (ed->text_size < 6) return;
  const size_t n = edp_Len(ed);
  if (n == 0) {
    std::snprintf(ed->text, ed->text_size, "%s", form);
  } else if (n == 1) {
    const char c = ed->text[0];
    std::snprintf(ed->text, ed->text_size, "%s", form);
    if (c >= '0' && c <= '9') TypeTimeDigit(ed, c - '0');
  } else {
    int h = 0, m = 0;
    const char* colon = std::strchr(ed->text, ':');
    std::sscanf(ed->text, "%d", &h);
    if (colon != nullptr) {
      char mm[3] = {0, 0, 0};
      std::strncpy(mm, colon + 1, 2);
      std::sscanf(mm, "%d", &m);
    }
    if (h < 0 || h > 99) h = 0;
    if (m < 0 || m > 99) m = 0;
    std::snprintf(ed->text, ed->text_size, "%02d:%02d", h, m);
    ed->cursor = 0;
  }
}

void AddTimeDigit(EdpEditor* ed, uint8_t value, uint8_t press) {
  if (press == kEdpLongPress) return;
  if (edp_Status(ed) == kEdpStatusFull || value < 1 || value > 10) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (!TypeTimeDigit(ed, value == 10 ? 0 : value)) {
    EDP1_TRACE("\t\t\t Not Add (bad) digit");
    edp1_105ForwardKeyInfo(0);
    return;
  }
  edp_KeyTone(value);
  edp_Echo(ed);
}

void TimeLeft(EdpEditor* ed, uint8_t press) {
  if (ed->cursor == 0) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (press == kEdpLongPress) ed->cursor = 0;
  else if (ed->cursor == kEdpCursorFull || ed->cursor > kTimeLast) ed->cursor = kTimeLast;
  else if (ed->cursor == 3) ed->cursor = 1;
  else ed->cursor = static_cast<uint16_t>(ed->cursor - 1);
  edp_Tone(kEdpToneClick);
  edp_Echo(ed);
}

void TimeRight(EdpEditor* ed, uint8_t press) {
  if (ed->cursor == kEdpCursorFull || ed->cursor >= kTimeLast) {
    ed->cursor = kTimeLast;
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (press == kEdpLongPress) ed->cursor = kTimeLast;
  else if (ed->cursor == 1) ed->cursor = 3;
  else ed->cursor = static_cast<uint16_t>(ed->cursor + 1);
  edp_Tone(kEdpToneClick);
  edp_Echo(ed);
}

void TimeStepInit(EdpEditor* ed) {
  ed->cursor = 5;
  if (ed->text[0] == '\0' && ed->text_size >= 6) std::snprintf(ed->text, ed->text_size, "00:00");
}

void TimeStepAdd(EdpEditor*, uint8_t, uint8_t) { edp1_105ForwardKeyInfo(1); }

void TimeStep(EdpEditor* ed, int delta) {
  int h = 0, m = 0;
  std::sscanf(ed->text, "%d:%d", &h, &m);
  const int lowest = (ed->s.mode & 1) != 0 ? 1 : 0, highest = (ed->s.mode & 1) != 0 ? 12 : 23;
  m += delta;
  if (m < 0) {
    m = 59;
    h = h <= lowest ? highest : h - 1;
  } else if (m > 59) {
    m = 0;
    h = h >= highest ? lowest : h + 1;
  }
  if (ed->text_size >= 6) std::snprintf(ed->text, ed->text_size, "%02d:%02d", h, m);
  if (delta < 0) EDP1_TRACE("\t\t\t Change time (DEC) - Str=\"%s\"", ed->text);
  else EDP1_TRACE("\t\t\t Change time (INC) - Str=\"%s\"", ed->text);
  edp_Echo(ed);
}
void TimeDown(EdpEditor* ed, uint8_t) { TimeStep(ed, -1); }
void TimeUp(EdpEditor* ed, uint8_t) { TimeStep(ed, 1); }

// ---- Calculator kind -----------------------------------------------------------------

char* ResultText() {
  const EdpMmiHooks& h = edp_Hooks();
  return h.calculator_result != nullptr ? h.calculator_result() : g_local_result;
}
uint8_t* ResultShown() {
  const EdpMmiHooks& h = edp_Hooks();
  return h.calculator_result_shown != nullptr ? h.calculator_result_shown() : &g_local_result_shown;
}

void ClearResult() {
  ResultText()[0] = '\0';
  *ResultShown() = 0;
}

void TakeResult(EdpEditor* ed) {
  if (*ResultShown() == 0) return;
  std::snprintf(ed->text, ed->text_size, "%.29s", ResultText());
  ed->cursor = edp_Len(ed);
  ClearResult();
}

void FormatCalculator(EdpEditor* ed) {
  std::snprintf(g_calc.expression, sizeof(g_calc.expression), "%s", ed->text);
  ed->length = edp_Len(ed);
  edp_Echo(ed);
}

void CalculatorInit(EdpEditor* ed) {
  ed->cursor = 0;
  g_calc = Calculator{};
  *ResultShown() = 0;
}

void AddCalculatorKey(EdpEditor* ed, uint8_t value, uint8_t press) {
  if (press == kEdpLongPress) return;
  if (std::strlen(g_calc.expression) > 49) {
    edp_Tone(kEdpToneError);
  } else if (value == kEdpKeyStar) {
    TakeResult(ed);
    if (edp_InsertChar(ed, '.')) ed->cursor = static_cast<uint16_t>(ed->cursor + 1);
    g_calc.point = 1, g_calc.op_pending = 0, g_calc.op_pos = 0;
    edp_Tone(125);
  } else if (value == kEdpKeyHash) {
    if (*ResultShown() != 0) {
      TakeResult(ed);
      g_calc.op_pending = 0;
    }
    const uint16_t at = edp_Cur(ed);
    const char op = kOperators[g_calc.op_pos % 7];
    if (g_calc.op_pending != 0 && at > 0) {
      ed->text[at - 1] = op;
      ed->cursor = at;
    } else if (edp_InsertChar(ed, op)) {
      ed->cursor = static_cast<uint16_t>(at + 1);
    }
    g_calc.op_pos = static_cast<uint8_t>((g_calc.op_pos + 1) % 7);
    g_calc.op_pending = 1;
    g_calc.point = 0;
    edp_Tone(126);
  } else if (value >= 1 && value <= 10) {
    if (*ResultShown() != 0) {
      edp1_108ClearEditedString(ed);
      g_calc.expression[0] = '\0';
    }
    ClearResult();
    if (edp_InsertChar(ed, kEdpDigits[value])) ed->cursor = static_cast<uint16_t>(ed->cursor + 1);
    g_calc.op_pending = 0, g_calc.op_pos = 0, g_calc.point = 0;
    edp_KeyTone(value);
  }
  FormatCalculator(ed);
}

void ClearCalculator(EdpEditor* ed, uint8_t mode) {
  if (mode == 0) edp1_107RemoveDigitInEditedString(ed);
  else edp1_108ClearEditedString(ed);
  ClearResult();
  g_calc.op_pending = 0, g_calc.op_pos = 0, g_calc.point = 0;
  FormatCalculator(ed);
  edp_Tone(kEdpToneClick);
}

void ResetCalculatorState() {
  g_calc.op_pending = 0, g_calc.op_pos = 0, g_calc.point = 0;
  ClearResult();
}
void CalculatorLeft(EdpEditor* ed, uint8_t press) {
  ResetCalculatorState();
  edp_MoveLeft(ed, press);
}
void CalculatorRight(EdpEditor* ed, uint8_t press) {
  ResetCalculatorState();
  edp_MoveRight(ed, press);
}

// ---- Conversion kind ------------------------------------------------------------------

void FormatConversion(EdpEditor* ed) {
  std::snprintf(g_conv.value, sizeof(g_conv.value), "%s", ed->text);
  edp_Echo(ed);
}

void ConversionInit(EdpEditor* ed) {
  ed->cursor = 0;
  ed->masked_size = 20;
  ed->masked = static_cast<char*>(RtkGetMemory(ed->masked_size));
  if (ed->masked != nullptr) std::memset(ed->masked, 0, ed->masked_size);
  g_conv.value[0] = '\0';
  g_conv.point = 0, g_conv.minus = 0;
}

void AddConversionKey(EdpEditor* ed, uint8_t value, uint8_t press) {
  if (press == kEdpLongPress) return;
  const size_t n = std::strlen(g_conv.value);
  if (value == kEdpKeyStar) {
    if (n > 14 || g_conv.locked != 0 || g_conv.point != 0 || !edp_InsertChar(ed, '.')) {
      edp_Tone(kEdpToneError);
      return;
    }
    ed->cursor = static_cast<uint16_t>(ed->cursor + 1);
    g_conv.point = 1;
    edp_Tone(125);
  } else if (value == kEdpKeyHash) {
    if (g_conv.kind != 5 || g_conv.locked != 0) {
      edp_Tone(kEdpToneError);
      return;
    }
    if (ed->text[0] == '-') {
      std::memmove(ed->text, ed->text + 1, std::strlen(ed->text));
      if (ed->cursor > 0 && ed->cursor != kEdpCursorFull) ed->cursor = static_cast<uint16_t>(ed->cursor - 1);
      g_conv.minus = 0;
    } else if (n <= 14) {
      const uint16_t at = edp_Cur(ed);
      ed->cursor = 0;
      if (edp_InsertChar(ed, '-')) {
        ed->cursor = static_cast<uint16_t>(at + 1);
        g_conv.minus = 1;
      } else {
        ed->cursor = at;
      }
    }
    edp_Tone(126);
  } else {
    if (n > 14 || g_conv.locked != 0 || value < 1 || value > 10 || !edp_InsertChar(ed, kEdpDigits[value])) {
      edp_Tone(kEdpToneError);
      return;
    }
    ed->cursor = static_cast<uint16_t>(ed->cursor + 1);
    edp_KeyTone(value);
  }
  FormatConversion(ed);
}

void ClearConversion(EdpEditor* ed, uint8_t mode) {
  if (g_conv.locked != 0) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (mode == 0) {
    edp1_107RemoveDigitInEditedString(ed);
    g_conv.minus = ed->text[0] == '-' ? 1 : 0;
    g_conv.point = std::strchr(ed->text, '.') != nullptr ? 1 : 0;
  } else {
    edp1_108ClearEditedString(ed);
    g_conv.minus = 0, g_conv.point = 0;
  }
  FormatConversion(ed);
  edp_Tone(kEdpToneClick);
}

void ConversionLeft(EdpEditor* ed, uint8_t press) {
  if (g_conv.locked != 0) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (g_conv.kind == 5 && ed->text[0] == '-' && edp_Cur(ed) < 2) {
    edp_Tone(kEdpToneError);
    return;
  }
  edp_MoveLeft(ed, press);
}

void ConversionRight(EdpEditor* ed, uint8_t press) {
  if (g_conv.locked != 0) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (edp_Cur(ed) < ed->s.capacity) edp_MoveRight(ed, press);
  else edp_Tone(kEdpToneError);
}

// ---- IP-address kind ------------------------------------------------------------------

constexpr char kEmptyAddress[] = "   .   .   .   ";
constexpr uint16_t kAddressLast = 14;

void LimitGroup(EdpEditor* ed, uint16_t group) {
  char* g = ed->text + group * 4;
  if (g[0] >= '0' && g[0] <= '9' && g[1] >= '0' && g[1] <= '9' && g[2] >= '0' && g[2] <= '9') {
    const int v = (g[0] - '0') * 100 + (g[1] - '0') * 10 + (g[2] - '0');
    if (v > 255) std::memcpy(g, "255", 3);
  }
}

bool GroupEmpty(const EdpEditor* ed, uint16_t group) {
  const char* g = ed->text + group * 4;
  return g[0] == ' ' && g[1] == ' ' && g[2] == ' ';
}

void AddressInit(EdpEditor* ed) {
  if (ed->text_size < sizeof(kEmptyAddress)) return;
  int a[4] = {0, 0, 0, 0};
  if (ed->text[0] != '\0' && std::sscanf(ed->text, "%d.%d.%d.%d", &a[0], &a[1], &a[2], &a[3]) == 4) {
    for (int& v : a) v = v < 0 ? 0 : (v > 255 ? 255 : v);
    std::snprintf(ed->text, ed->text_size, "%3d.%3d.%3d.%3d", a[0], a[1], a[2], a[3]);
    ed->cursor = kAddressLast;
  } else {
    std::snprintf(ed->text, ed->text_size, "%s", kEmptyAddress);
    ed->cursor = 2;
  }
  ed->length = edp_Len(ed);
}

// One place right, past a point over the next group's spaces.
void AddressStepRight(EdpEditor* ed) {
  uint16_t c = static_cast<uint16_t>(ed->cursor + 1);
  if (ed->text[c] == '.') {
    LimitGroup(ed, static_cast<uint16_t>(c / 4));
    ++c;
    const uint16_t group_end = static_cast<uint16_t>(c + 2);
    while (c < group_end && ed->text[c + 1] == ' ') ++c;
  }
  ed->cursor = c;
}

void AddAddressDigit(EdpEditor* ed, uint8_t value, uint8_t press) {
  if (press == kEdpLongPress || value < 1 || value > 10 || ed->cursor > kAddressLast) {
    edp_Tone(kEdpToneError);
    return;
  }
  const uint16_t c = ed->cursor;
  const uint16_t group = static_cast<uint16_t>(c / 4);
  char* g = ed->text + group * 4;
  if (ed->text[c] != '.' && g[0] == ' ') {
    for (uint16_t i = static_cast<uint16_t>(group * 4); i < c; ++i) ed->text[i] = ed->text[i + 1];
    ed->text[c] = kEdpDigits[value];
    edp_Tone(kEdpToneClick);
    if (g[0] != ' ' && g[1] != ' ' && g[2] != ' ' && group < 3 && GroupEmpty(ed, static_cast<uint16_t>(group + 1))) {
      LimitGroup(ed, group);
      ed->cursor = static_cast<uint16_t>(group * 4 + 2);
      AddressStepRight(ed);
    }
  } else {
    edp_Tone(kEdpToneError);
  }
  edp_Echo(ed);
}

void ClearAddressDigit(EdpEditor* ed, uint8_t mode) {
  if (mode != 0) {
    std::snprintf(ed->text, ed->text_size, "%s", kEmptyAddress);
    ed->cursor = 2;
  } else if (ed->cursor <= kAddressLast && ed->text[ed->cursor] != '.') {
    const uint16_t start = static_cast<uint16_t>(ed->cursor / 4 * 4);
    for (uint16_t i = ed->cursor; i > start; --i) ed->text[i] = ed->text[i - 1];
    ed->text[start] = ' ';
  }
  if (mode != 2) {
    edp_Tone(kEdpToneClick);
    edp_Echo(ed);
  }
}

void AddressLeft(EdpEditor* ed, uint8_t press) {
  if (ed->cursor == 0) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (press == kEdpLongPress) {
    ed->cursor = 2;
  } else if (ed->cursor >= 3) {
    const uint16_t left_group = static_cast<uint16_t>(ed->cursor / 4);
    uint16_t c = static_cast<uint16_t>(ed->cursor - 1);
    while (c > 0 && ed->text[c] == ' ') --c;
    if (ed->text[c] == '.') {
      LimitGroup(ed, left_group);
      --c;
    }
    ed->cursor = c;
  } else if (ed->text[ed->cursor - 1] != ' ') {
    ed->cursor = static_cast<uint16_t>(ed->cursor - 1);
  }
  edp_Tone(kEdpToneClick);
  edp_Echo(ed);
}

void AddressRight(EdpEditor* ed, uint8_t press) {
  if (ed->cursor > 13) {
    edp1_105ForwardKeyInfo(0);
    return;
  }
  if (press == kEdpLongPress) ed->cursor = kAddressLast;
  else AddressStepRight(ed);
  edp_Tone(kEdpToneClick);
  edp_Echo(ed);
}

}  // namespace edp_ops

uint8_t edp_GetCalculatorState(uint8_t which) {
  switch (which) {
    case 0: return g_calc.op_pending;
    case 1: return g_calc.op_pos == 0 ? 6 : static_cast<uint8_t>(g_calc.op_pos - 1);
    case 2: return g_calc.point;
    default: return which;
  }
}
void edp_SetConversionKind(uint8_t kind) { g_conv.kind = kind; }
void edp_SetConversionLock(uint8_t locked) { g_conv.locked = locked; }
