// The radio-layer engineering actions: the layer-1 test requests to MIS and
// their answers, the serving-cell, counter, AFC, sleep and packet layer-1
// screens, the GPRS class and attach switches and the radio feature
// switches of the settings. The handset has no GSM radio: MIS is absent
// (the kernel refuses its messages) and the radio layer's values read 0 or
// an empty text.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "handset_app/TAT/tatman/mat.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/neighbours/spv_neighbours.h"

TatL1Stats tat_L1Stats{};

namespace {

struct Layer1Test {
  uint16_t channel = 0;
  uint16_t level_high_band = 0;  // channels 512..885
  uint16_t level_other = 0;
  uint16_t afc = 0;
  uint16_t tone = 0;
} g_l1;

struct AfcValues {
  int16_t delta_f = 0;
  uint16_t corrections = 0;
  int16_t adjust_foi = 0, cum_foi = 0;
} g_afc;

struct Cell {
  uint16_t arfcn = 0;
  uint8_t level = 0;
  int16_t c1 = 0;
};
Cell g_serving;
Cell g_neighbours[6];
uint32_t g_time_idle = 0, g_time_fch = 0, g_time_com = 0;
uint32_t g_wakeups = 0, g_foi_sum = 0, g_temperature_sum = 0, g_averaged = 0;

// The radio layer's serving-cell values: this system has none.
int32_t RadioNumber() { return 0; }
const char* RadioText() { return nullptr; }
const char* Text(const char* t) { return t != nullptr ? t : ""; }

constexpr RtkMessageId kAudioTest = MAT_MIS_AUDIO_TEST_REQ;
constexpr RtkMessageId kRadioTest = MAT_MIS_RADIO_TEST_REQ;
constexpr uint16_t kWordAudio = 0x7C00;

uint8_t* NewRequest(uint16_t size, uint16_t word1, uint16_t word2) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(size));
  if (m == nullptr) return nullptr;
  std::memset(m + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  std::memcpy(m + 8, &word1, 2);
  std::memcpy(m + 10, &word2, 2);
  return m;
}
void ToMis(RtkMessageId id, uint8_t* m) { tat_Post(PID_MAT, PID_MIS, id, m); }

// The audio tests: 40 bytes, the audio level bytes from 16.
void AudioTest(uint16_t command, std::initializer_list<std::pair<int, uint8_t>> bytes) {
  uint8_t* m = NewRequest(40, kWordAudio, command);
  if (m == nullptr) return;
  for (const auto& [at, v] : bytes) m[at] = v;
  m[37] = 16;
  ToMis(kAudioTest, m);
}
void RadioTest(uint16_t size, uint16_t command, std::initializer_list<std::pair<int, uint8_t>> bytes) {
  uint8_t* m = NewRequest(size, command, 0);
  if (m == nullptr) return;
  for (const auto& [at, v] : bytes) m[at] = v;
  ToMis(kRadioTest, m);
}

bool HighBand(uint16_t channel) { return channel >= 512 && channel <= 885; }
uint16_t& StoredLevel() { return HighBand(g_l1.channel) ? g_l1.level_high_band : g_l1.level_other; }

int Clip(int v) { return v < -99 ? -99 : v > 999 ? 999 : v; }
long Cap(uint32_t v) { return static_cast<long>(v > 999999 ? 999999 : v); }

// Lines 1.. of page 1, sent as a formatted screen.
void Lines(std::initializer_list<const char*> lines, int page = 1, bool fill = true) {
  if (fill) tat_FillPages(32);
  int line = 1;
  for (const char* l : lines) tat_PutLine(page, line++, l);
  tat_FillPages(1);
  tat_SendPage(page);
}

const char* F(char* out, size_t n, const char* format, long value) {
  std::snprintf(out, n, format, value);
  return out;
}
const char* Minutes(char* out, size_t n, const char* format, uint32_t frames) {
  std::snprintf(out, n, format, static_cast<double>(frames) * 4615.0 / 1000.0 / 60000.0);
  return out;
}

// ---- Settings bits ----------------------------------------------------

// Inverts (or sets) bit `mask` of byte `at` of section `section`, in
// whichever block holds that byte; the new state of the bit.
bool ChangeSectionBit(uint8_t section, uint16_t at, uint8_t mask, int value) {
  for (unsigned b = 1; b < 256; ++b) {
    const uint16_t id = static_cast<uint16_t>(section << 8 | b);
    uint16_t offset = 0, size = 0;
    if (!eep::LocateBlock(id, &offset, &size)) break;
    if (at < offset || at >= offset + size) continue;
    std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
    const uint8_t* stored = hfd2_30ReadBlockNameInRamImage(id);
    if (stored == nullptr) return false;
    uint8_t copy[2048];
    if (size > sizeof copy) return false;
    std::memcpy(copy, stored, size);
    uint8_t& byte = copy[at - offset];
    const bool on = value < 0 ? (byte & mask) == 0 : value != 0;
    byte = static_cast<uint8_t>(on ? byte | mask : byte & ~mask);
    hfd2_31SaveBlockNameInRamImage(id, copy);
    return on;
  }
  return false;
}

// The bits 0..2 (or 1..5) field of section 7.
void SetSectionField(uint16_t at, uint8_t mask, uint8_t value) {
  for (uint8_t bit = 0; bit < 8; ++bit)
    if ((mask >> bit & 1) != 0) ChangeSectionBit(7, at, static_cast<uint8_t>(1u << bit), value >> bit & 1);
}

struct Toggle {
  uint16_t action;
  uint8_t section;
  uint16_t at;
  uint8_t mask;
  const char* lines[4];  // the title lines before the state
};
constexpr Toggle kToggles[] = {
    {60, 7, 14, 0x01, {"Copycat", "     feature", nullptr, nullptr}},
    {63, 7, 12, 0x02, {"Half Rate", "", nullptr, nullptr}},
    {67, 7, 15, 0x02, {"EFR", "", nullptr, nullptr}},
    {79, 7, 19, 0x04, {"L1C2G trace", "", nullptr, nullptr}},
    {85, 0x16, 11, 0x01, {"RLC allways", "open ended TBF", nullptr, nullptr}},
    {94, 7, 14, 0x80, {"DCS support", "", nullptr, nullptr}},
    {108, 0x15, 11, 0x02, {"SMS Bearer CS", "", nullptr, nullptr}},
    {114, 7, 19, 0x01, {"AVDDSS", "Management", "", ""}},
};

void RunToggle(const Toggle& t) {
  const bool on = ChangeSectionBit(t.section, t.at, t.mask, -1);
  tat_FillPages(32);
  int line = 1;
  for (const char* l : t.lines)
    if (l != nullptr) tat_PutLine(1, line++, l);
  tat_PutLine(1, line, on ? "ACTIVATED" : "DEACTIVATED");
  tat_FillPages(1);
  tat_SendPage(1);
}

void ToggleCrtp() {
  constexpr BlockName kCrtp = eep::block::HEE_SETTINGS_CRTP_SLEEP_MODE;
  uint16_t offset = 0, size = 0;
  if (!eep::LocateBlock(kCrtp, &offset, &size) || size == 0 || size > 64) return;
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kCrtp);
  if (b == nullptr) return;
  uint8_t copy[64];
  std::memcpy(copy, b, size);
  copy[0] = copy[0] == 1 ? 0 : 1;
  hfd2_31SaveBlockNameInRamImage(kCrtp, copy);
  tat_ShowTextLine(copy[0] == 1 ? 33 : 34);
}

void ShowBlockBytes(const char* title, BlockName id, int count) {
  tat_FillPages(32);
  tat_PutLine(1, 1, title);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
  for (int i = 0; b != nullptr && i < count; ++i) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X", b[i]);
    tat_PutLine(1, 3 + i / 5, two, 1 + 3 * (i % 5));
  }
  tat_FillPages(1);
  tat_SendPage(1);
}

void SwitchGprsClass(uint8_t mode) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(16));
  if (m == nullptr) return;
  std::memset(m + sizeof(RtkMessage), 0, 8);
  m[12] = mode;
  m[13] = 1;
  tat_Post(PID_MAT, PID_SPN, APPI_NET_GPRS_SWITCH_CLASS_REQ, m);
}

// ---- Screens ----------------------------------------------------------

void CellLine(int page, int line, const Cell& c) {
  char v[12];
  tat_PutLine(page, line, F(v, sizeof v, "%ld", c.arfcn), 1);
  tat_PutLine(page, line, F(v, sizeof v, "%ld", c.level), 7);
  tat_PutLine(page, line, F(v, sizeof v, "%ld", c.c1), 12);
}

void Neighbours(int page) {
  tat_FillPages(32);
  for (int p = 1; p <= 2; ++p) {
    tat_PutLine(p, 1, tat_TextTable[32].text);
    tat_PutLine(p, 2, "Freq  Lev  C1");
  }
  CellLine(1, 3, g_serving);
  CellLine(1, 5, g_neighbours[0]);
  CellLine(1, 6, g_neighbours[1]);
  for (int i = 2; i < 6; ++i) CellLine(2, 3 + i - 2, g_neighbours[i]);
  tat_FillPages(1);
  tat_SendPage(page);
}

void DecodeCounters(bool ok, int page) {
  const TatL1Stats::Channels& c = ok ? tat_L1Stats.ok : tat_L1Stats.ko;
  char l[5][24];
  tat_FillPages(32);
  tat_PutLine(page, 1, ok ? "L1 debug OK:" : "L1 debug KO:");
  if (page == 1) {
    std::snprintf(l[0], 24, "BCCH S: %ld", Cap(c.bcch_serving));
    std::snprintf(l[1], 24, "BCCH N: %ld", Cap(c.bcch_neighbour));
    std::snprintf(l[2], 24, "FCH:    %ld", Cap(c.fch));
    std::snprintf(l[3], 24, "SCH:    %ld", Cap(c.sch));
    std::snprintf(l[4], 24, "CCCH:   %ld", Cap(c.ccch));
    for (int i = 0; i < 5; ++i) tat_PutLine(page, 2 + i, l[i]);
  } else if (page == 2) {
    std::snprintf(l[0], 24, "PCCCH: %ld", Cap(c.pccch));
    std::snprintf(l[1], 24, "PBCCH: %ld", Cap(c.pbcch));
    std::snprintf(l[2], 24, "F PCCCH:    %ld", Cap(c.f_pccch));
    for (int i = 0; i < 3; ++i) tat_PutLine(page, 2 + i, l[i]);
  } else {
    std::snprintf(l[0], 24, "F PBCCH: %ld", Cap(c.f_pbcch));
    std::snprintf(l[1], 24, "PDTCH: %ld", Cap(c.pdtch));
    std::snprintf(l[2], 24, "PTCCH: %ld", Cap(c.ptcch));
    std::snprintf(l[3], 24, "PDTCHTX: %ld", Cap(c.pdtch_sent));
    for (int i = 0; i < (ok ? 4 : 3); ++i) tat_PutLine(page, 2 + i, l[i]);
  }
  tat_FillPages(1);
  tat_SendPage(page);
}

// "%s %d" lines of packet layer-1 parameters after a title.
struct Named {
  const char* name;
  uint16_t TatL1Stats::*value;
};
void Parameters(const char* title, bool blank, std::initializer_list<Named> rows, const char* format = "%s %d") {
  char l[kTatPageLines][24];
  tat_FillPages(32);
  int line = 1;
  tat_PutLine(1, line++, title);
  if (blank) ++line;
  int i = 0;
  for (const Named& n : rows) {
    if (line > static_cast<int>(kTatPageLines)) break;
    std::snprintf(l[i], 24, format, n.name, tat_L1Stats.*n.value);
    tat_PutLine(1, line++, l[i++]);
  }
  tat_FillPages(1);
  tat_SendPage(1);
}

// A line of the serving-cell text, cut at 14 characters.
__attribute__((format(printf, 2, 3))) void LineF(char* out, const char* format, ...) {
  char t[48];
  va_list args;
  va_start(args, format);
  std::vsnprintf(t, sizeof t, format, args);
  va_end(args);
  const size_t n = strnlen(t, kTatLineCells - 1);
  std::memcpy(out, t, n);
  out[n] = '\0';
}

}  // namespace

void tat_BuildServingCellText(char* buffer) {
  std::memset(buffer, 0, kTatPageBytes);
  const auto line = [&](int n) { return buffer + n * kTatLineCells; };
  const uint16_t channel = static_cast<uint16_t>(RadioNumber());
  if (channel == 0xFFFF) {
    LineF(line(0), "waiting");
    return;
  }
  const int p26 = RadioNumber(), level = RadioNumber(), p27 = RadioNumber(), c1 = RadioNumber(), c2 = RadioNumber();
  if (p26 < 8)
    LineF(line(0), "%04d%01d%02d%3d %03d", channel, p26, level, p27, Clip(c2));
  else
    LineF(line(0), "%04d %02d%3d %03d", channel, level, Clip(c1), Clip(c2));
  for (int i = 0; i < 6; ++i) {
    const Cell& n = g_neighbours[i];
    LineF(line(1 + i), "%04d%c%02d%3d %03d", n.arfcn, ' ', n.level, Clip(n.c1),
                  Clip(RadioNumber()));
  }
}

namespace {

void ServingCellA() {
  char text[kTatPageBytes];
  tat_BuildServingCellText(text);
  tat_SendScreen(text, static_cast<uint16_t>(kTatPageBytes));
}

void ServingCellB() {
  char l[kTatPageLines][32];
  const int channel = RadioNumber() == 0xFFFF ? 1024 : RadioNumber();
  const auto b99 = [](int v) { return v == 255 ? 99 : v; };
  std::snprintf(l[0], 32, "%04d %s %s", channel, Text(RadioText()), Text(RadioText()));
  std::snprintf(l[1], 32, "%03x%03x %04x %02x", RadioNumber(), RadioNumber(), RadioNumber(), RadioNumber());
  std::snprintf(l[2], 32, "%03x%03x C%02x P%02x", RadioNumber(), RadioNumber(), RadioNumber(), RadioNumber());
  std::snprintf(l[3], 32, "%02d%02dF%1dJ%02xT%04d", b99(RadioNumber()), b99(RadioNumber()), RadioNumber(),
                RadioNumber(), RadioNumber());
  std::snprintf(l[4], 32, "G%s %s %dJ%02x", Text(RadioText()), Text(RadioText()), RadioNumber(), RadioNumber());
  std::snprintf(l[5], 32, "A%d%d%dR%d%d%dD%c%d%dU%1d", RadioNumber(), RadioNumber(), RadioNumber(), RadioNumber(),
                RadioNumber(), RadioNumber(), '0', RadioNumber(), RadioNumber(), RadioNumber());
  std::snprintf(l[6], 32, "T%03d %03d %01d%01d N%01d", RadioNumber(), RadioNumber(), RadioNumber(), RadioNumber(),
                RadioNumber());
  Lines({l[0], l[1], l[2], l[3], l[4], l[5], l[6]});
}

}  // namespace

bool tat_RadioAction(uint16_t a, const MatDoActionReq* request) {
  TatState& s = tat_State();
  const auto param = [&] { return tat_GetActionParam(request->parameters, a, 1); };
  char v[7][32];
  for (const Toggle& t : kToggles) {
    if (t.action == a) {
      RunToggle(t);
      return true;
    }
  }
  switch (a) {
    case 11: AudioTest(0x7C18, {{12, 0}, {13, 3}, {14, 1}, {15, 1}}); return true;
    case 12:
      g_l1.channel = static_cast<uint16_t>(param());
      RadioTest(28, 0x8040, {{18, static_cast<uint8_t>(g_l1.channel)}, {19, static_cast<uint8_t>(g_l1.channel >> 8)}});
      return true;
    case 13:
      if (param() == 1) {
        g_l1.tone = 1;
        AudioTest(0x7C28, {{14, 1}, {30, 2}, {31, 4}});
      } else {
        auto* m = static_cast<uint8_t*>(RtkGetMemory(16));
        if (m != nullptr) {
          std::memset(m + sizeof(RtkMessage), 0, 8);
          m[8] = 0, m[9] = 2, m[10] = 3;
          tat_Post(PID_MAT, PID_MEL, MOBI_MEL_MELODY_REQ, m);
        }
        tat_ShowTextLine(10);
      }
      return true;
    case 14: AudioTest(0x7C08, {{12, 0}, {13, 3}, {14, 1}, {15, 1}}); return true;
    case 15: {
      static constexpr uint8_t kBursts[5] = {0, 1, 2, 3, 4};
      const int32_t p = param();
      const uint8_t level = static_cast<uint8_t>(StoredLevel());
      RadioTest(16, 0x8028,
                {{10, static_cast<uint8_t>(g_l1.channel)}, {11, static_cast<uint8_t>(g_l1.channel >> 8)}, {12, level},
                 {13, kBursts[p >= 0 && p < 5 ? p : 0]}, {14, level}});
      return true;
    }
    case 21: {
      g_l1.afc = static_cast<uint16_t>(param());
      RadioTest(16, 0x8008, {{10, static_cast<uint8_t>(g_l1.afc)}, {11, static_cast<uint8_t>(g_l1.afc >> 8)}, {12, 1}, {13, 16}});
      return true;
    }
    case 22: {
      const int32_t level = param();
      const bool fits = HighBand(g_l1.channel) ? level <= 15 : level >= 5 && level <= 19;
      if (!fits) {
        s.status = kTatStatusRange;
        return true;
      }
      StoredLevel() = static_cast<uint16_t>(level);
      RadioTest(20, 0x8038, {{12, static_cast<uint8_t>(level)}});
      return true;
    }
    case 24: {
      auto* m = static_cast<uint8_t*>(RtkGetMemory(16));
      if (m != nullptr) {
        std::memset(m + sizeof(RtkMessage), 0, 8);
        m[8] = 1, m[9] = 2, m[10] = 3;
        tat_Post(PID_MAT, PID_MEL, MOBI_MEL_MELODY_REQ, m);
      }
      tat_ShowTextLine(19);
      return true;
    }
    case 25:
    case 26:
      if (v_ed_ScreenCounter == 0) ServingCellA();
      else ServingCellB();
      return true;
    case 27:
      std::snprintf(v[0], 32, "%s %s %s", "C???", "", "");
      std::snprintf(v[1], 32, "%s %s %s", Text(RadioText()), "", "");
      std::snprintf(v[2], 32, "%s %s %s", Text(RadioText()), "", "");
      Lines({v[0], v[1], v[2]});
      return true;
    case 28:
      std::snprintf(v[0], 32, "%s %04d %02d %02d ", Text(RadioText()), RadioNumber(), RadioNumber(), RadioNumber());
      std::snprintf(v[1], 32, "%s %01x %s %01d %02d", Text(RadioText()), RadioNumber(), Text(RadioText()), RadioNumber(),
                    RadioNumber());
      std::snprintf(v[2], 32, "P%02d T%02d C%02xH%02x", RadioNumber(), RadioNumber(), RadioNumber(), RadioNumber());
      Lines({v[0], v[1], v[2]});
      return true;
    case 36: SetSectionField(27, 0x07, 0); tat_ShowTextLine(24); return true;
    case 37: tat_ShowTextLine(0); return true;
    case 38: SetSectionField(27, 0x07, 2); tat_ShowTextLine(26); return true;
    case 39: SetSectionField(26, 0x3E, 1 << 1); tat_ShowTextLine(27); return true;
    case 40: SetSectionField(26, 0x3E, 4 << 1); tat_ShowTextLine(28); return true;
    case 41: {
      const int32_t on = param();
      ChangeSectionBit(0x15, 11, 0x01, on);
      tat_ShowTextLine(on == 1 ? 29 : 30);
      return true;
    }
    case 43: Neighbours(param() == 2 ? 2 : 1); return true;
    case 44: ToggleCrtp(); return true;
    case 47: {
      char first[kTatLineCells] = {};
      std::strncpy(first, tat_TextTable[37].text, sizeof first - 1);
      std::snprintf(v[0], 32, "DeltaF %d", g_afc.delta_f);
      std::snprintf(v[1], 32, "NbAfcCorr %u", g_afc.corrections);
      std::snprintf(v[2], 32, "AdjustFoi %d", g_afc.adjust_foi);
      std::snprintf(v[3], 32, "CumFoi %d", g_afc.cum_foi);
      Lines({first, v[0], v[1], v[2], v[3]});
      return true;
    }
    case 49: {
      const TatL1Stats& l = tat_L1Stats;
      const int page = param() == 2 ? 2 : 1;
      tat_FillPages(32);
      for (int p = 1; p <= 2; ++p) tat_PutLine(p, 1, tat_TextTable[39].text);
      std::snprintf(v[0], 32, "BsPaMfrms %u", l.bs_pa_mfrms);
      std::snprintf(v[1], 32, "IsBcchRe %u", l.is_bcch_re);
      std::snprintf(v[2], 32, "Reselec %u", l.reselections);
      std::snprintf(v[3], 32, "Dedicat %u", l.dedicated);
      std::snprintf(v[4], 32, "DSF %u", l.dsf);
      std::snprintf(v[5], 32, "RLT %u", l.rlt);
      for (int i = 0; i < 4; ++i) tat_PutLine(1, 2 + i, v[i]);
      for (int i = 0; i < 2; ++i) tat_PutLine(2, 2 + i, v[4 + i]);
      tat_FillPages(1);
      tat_SendPage(page);
      return true;
    }
    case 50: {
      const TatL1Stats& l = tat_L1Stats;
      std::snprintf(v[0], 32, "Async HO %u", l.async_ho);
      std::snprintf(v[1], 32, "Sync HO %u", l.sync_ho);
      std::snprintf(v[2], 32, "HO Fail %u", l.ho_fail);
      std::snprintf(v[3], 32, "SDCCH %u", l.sdcch);
      std::snprintf(v[4], 32, "TCH %u", l.tch);
      Lines({tat_TextTable[40].text, v[0], v[1], v[2], v[3], v[4]});
      return true;
    }
    case 51:
    case 52: {
      const bool registered_low = v_spn_CurrRegState.load() <= 5;
      if (a == 51) SwitchGprsClass(registered_low ? 0 : 2);
      tat_ShowTextLine(a == 51 ? (registered_low ? 42 : 41) : (registered_low ? 41 : 42));
      return true;
    }
    case 55: SwitchGprsClass(2); tat_ShowTextLine(47); return true;
    case 69:
    case 70: DecodeCounters(a == 70, param()); return true;
    case 71:
      Lines({"L1 Sleep", "", F(v[0], 32, "TOI N: %ld", static_cast<long>(tat_L1Stats.toi_n)),
             F(v[1], 32, "TOI P: %ld", static_cast<long>(tat_L1Stats.toi_p))});
      return true;
    case 78: {
      const bool second = param() == 2;
      const uint32_t* d = tat_L1Stats.debug + (second ? 3 : 0);
      for (int i = 0; i < 3; ++i) std::snprintf(v[i], 32, "Dbg%d: %.08lu", (second ? 4 : 1) + i, static_cast<unsigned long>(d[i]));
      Lines({"L1 gen. debug:", "", v[0], v[1], v[2]});
      return true;
    }
    case 82: ShowBlockBytes("KCGPRS:", eep::block::HEE_GPRS_STACK_GKC, 9); return true;
    case 83: ShowBlockBytes("LOCI GPRS:", eep::block::HEE_GPRS_STACK_GLOCI, 14); return true;
    case 88: Lines({"Sleep mode", "Debug:", "Dbg 1: 0", "Dbg 2: 0", "Dbg 3: 0", "Dbg 4: 0"}); return true;
    case 89: {
      const unsigned long foi = g_averaged != 0 ? g_foi_sum / g_averaged : 0;
      const unsigned long temp = g_averaged != 0 ? g_temperature_sum / g_averaged : 0;
      if (param() == 2) {
        Lines({"Sleep mode", "Delta:", "Del TEM Moy: ", F(v[0], 32, "%ld", static_cast<long>(temp))});
      } else {
        Lines({"Sleep mode", "Delta:", "NbWakeUp: ", F(v[0], 32, "%ld", static_cast<long>(g_wakeups)), "Del FOI Moy: ",
               F(v[1], 32, "%ld", static_cast<long>(foi))});
      }
      return true;
    }
    case 90:
      tat_L1Stats = TatL1Stats{};
      g_wakeups = g_foi_sum = g_temperature_sum = g_averaged = 0;
      tat_Sleep.current = TatCalibration{};
      tat_Sleep.since_switch_off = TatSleepTimes{};
      Lines({"Sleep mode", "RESET"});
      return true;
    case 101:
      Parameters("L1P1", false, {{"Pi51", &TatL1Stats::pi51}, {"Pi52", &TatL1Stats::pi52}, {"ReselPi51", &TatL1Stats::resel_pi51},
                                 {"ReselPi52", &TatL1Stats::resel_pi52}, {"PiDsc", &TatL1Stats::pi_dsc}});
      return true;
    case 102:
      Parameters("L1P2", false, {{"PiConfig", &TatL1Stats::pi_config}, {"PagingAction", &TatL1Stats::paging_action},
                                 {"SplitPgCycle", &TatL1Stats::split_pg_cycle}, {"NcMode", &TatL1Stats::nc_mode}});
      return true;
    case 103:
      Parameters("L1P3", false, {{"Dl", &TatL1Stats::dl}, {"UlDyn", &TatL1Stats::ul_dyn}, {"UlExtDyn", &TatL1Stats::ul_ext_dyn},
                                 {"UlFix", &TatL1Stats::ul_fix}});
      return true;
    case 110:
      Lines({"Time in L1", "", Minutes(v[0], 32, "IDLE: %.2f", g_time_idle), Minutes(v[1], 32, "FCH:  %.2f", g_time_fch),
             Minutes(v[2], 32, "COM:  %.2f", g_time_com)});
      return true;
    case 116: {
      if (param() == 2) {
        Parameters("L1P4", true, {{"UlAction", &TatL1Stats::ul_action}, {"UlAllocTN", &TatL1Stats::ul_alloc_tn}}, "%s %X");
      } else {
        Parameters("L1P4", true,
                   {{"MacMode", &TatL1Stats::mac_mode}, {"DlAction", &TatL1Stats::dl_action}, {"DlAllocTN", &TatL1Stats::dl_alloc_tn}},
                   "%s %X");
      }
      return true;
    }
    case 117:
      if (param() == 2) {
        Parameters("L1P5", true, {{"PackReest", &TatL1Stats::pack_reest}, {"SchReq", &TatL1Stats::sch_req},
                                  {"SiDecode", &TatL1Stats::si_decode}, {"DlSingBloc", &TatL1Stats::dl_sing_bloc}});
      } else {
        Parameters("L1P5", false, {{"ExtMeas", &TatL1Stats::ext_meas}, {"IntMeas", &TatL1Stats::int_meas},
                                   {"Nc12Meas", &TatL1Stats::nc12_meas}, {"PsiDecode", &TatL1Stats::psi_decode},
                                   {"ReadNearB", &TatL1Stats::read_near_b}});
      }
      return true;
    case 118: {
      const int32_t p = param();
      if (p == 1) {
        Parameters("L1P7", true, {{"FullPccch", &TatL1Stats::full_pccch}, {"RepAlloc", &TatL1Stats::rep_alloc},
                                  {"UlSingBlk", &TatL1Stats::ul_sing_blk}, {"UpdFPccch", &TatL1Stats::upd_f_pccch}});
      } else if (p == 2) {
        Parameters("L1P7", true, {{"UpdTaTx", &TatL1Stats::upd_ta_tx}, {"StopPrach", &TatL1Stats::stop_prach},
                                  {"PckStpRach", &TatL1Stats::pck_stp_rach}, {"PckMultCtx", &TatL1Stats::pck_mult_ctx}});
      } else {
        Parameters("L1P7", true, {{"UpdTrans", &TatL1Stats::upd_trans}, {"PdchRel", &TatL1Stats::pdch_rel},
                                  {"PckTstMod", &TatL1Stats::pck_tst_mod}});
      }
      return true;
    }
    default: return false;
  }
}

void tat_StopLayer1Test(uint16_t last) {
  switch (last) {
    case 11: AudioTest(0x7C20, {}); break;
    case 12:
    case 15:
    case 22: RadioTest(12, 0x8030, {}); break;
    case 13: AudioTest(0x7C30, {}); break;
    case 14: AudioTest(0x7C10, {}); break;
    default: break;
  }
}

const RtkTransition* tat_OnLayer1Answer(RtkReceived* r) {
  size_t size = 0;
  if (!RtkIsLiveBlock(r->message, &size) || size <= sizeof(RtkMessage)) return s_mat_Idle;
  if (RtkParams(r->message)[0] != 0) {
    tat_ShowFailure(0);
    return s_mat_Idle;
  }
  const uint16_t last = tat_State().last_action;
  switch (r->message->op) {
    case MIS_AUDIO_TEST_CNF:
      if (last == 11) tat_ShowTextLine(7);
      else if (last == 13) tat_ShowTextLine(11);
      else if (last == 14) tat_ShowTextLine(12);
      else tat_ShowFailure(0);
      break;
    case MIS_CHANNEL_CNF: tat_SendScreen(tat_ShowTextWithValue(9, tat_UnsignedToText(g_l1.channel)), 105); break;
    case MIS_TX_BURST_CNF: tat_ShowTextLine(13); break;
    case MIS_AFC_DAC_CNF:
      tat_SendScreen(tat_ShowTextWithValue(15, tat_SignedToText(static_cast<int16_t>(g_l1.afc))), 105);
      break;
    case MIS_TX_LEVEL_CNF: tat_SendScreen(tat_ShowTextWithValue(16, tat_UnsignedToText(StoredLevel())), 105); break;
    default: break;
  }
  return s_mat_Idle;
}
