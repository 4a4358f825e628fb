// The SIM card emulator: the virtual file table, its images and the local
// answers.
#include "handset_app/PROT/spv/access/sap_emu.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"

namespace {

constexpr uint8_t kMf = 1, kDf = 2, kEf = 4;
constexpr uint8_t kTransparent = 0, kLinear = 1, kCyclic = 3, kNoStructure = 0xFF;
constexpr size_t kDfHeader = 24, kEfHeader = 16;
constexpr size_t kPatternMax = 16;
constexpr size_t kSmspHalf = 28;

struct VirtualFile {
  uint8_t sim_index;
  uint8_t type;
  uint16_t id;
  uint8_t structure;
  uint8_t record_length;  // a transparent file's size
  uint8_t records;
};

constexpr VirtualFile kFiles[30] = {
    {0, kMf, 0x3F00, kNoStructure, 0, 0},     {1, kDf, 0x7F10, kNoStructure, 0, 0},
    {2, kDf, 0x7F20, kNoStructure, 0, 0},     {5, kDf, 0x7F21, kNoStructure, 0, 0},
    {9, kEf, 0x6F3A, kLinear, 26, 1},         {10, kEf, 0x6F3B, kLinear, 26, 1},
    {11, kEf, 0x6F3C, kLinear, 176, 1},       {14, kEf, 0x6F47, kLinear, 30, 11},
    {15, kEf, 0x6F49, kLinear, 34, 1},        {16, kEf, 0x6F4A, kLinear, 13, 1},
    {17, kEf, 0x6F4B, kLinear, 13, 1},        {18, kEf, 0x6F4C, kLinear, 13, 1},
    {19, kEf, 0x6F4D, kLinear, 16, 1},        {21, kEf, 0x6F42, kLinear, 56, 2},
    {22, kEf, 0x6F43, kTransparent, 2, 1},    {23, kEf, 0x6F2C, kTransparent, 16, 1},
    {24, kEf, 0x6F30, kTransparent, 24, 1},   {25, kEf, 0x6F32, kTransparent, 12, 1},
    {26, kEf, 0x6F3E, kTransparent, 4, 1},    {27, kEf, 0x6F3F, kTransparent, 4, 1},
    {28, kEf, 0x6F41, kTransparent, 5, 1},    {30, kEf, 0x6F46, kTransparent, 17, 1},
    {34, kEf, 0x6F37, kTransparent, 3, 1},    {35, kEf, 0x6F39, kCyclic, 3, 10},
    {36, kEf, 0x6FB7, kTransparent, 6, 1},    {47, kEf, 0x6F05, kTransparent, 4, 1},
    {48, kEf, 0x6F07, kTransparent, 9, 1},    {51, kEf, 0x6F38, kTransparent, 9, 1},
    {56, kEf, 0x6FAD, kTransparent, 3, 1},    {57, kEf, 0x6FAE, kTransparent, 1, 1},
};
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);
constexpr uint8_t kNone = 0xFF;

// The phonebook and short-message files, EF Phase (6FAE): a card of
// phase 3 gets the terminal profile, EF ACC (6F78), which the emulated
// card lacks: the SIM-lock step reads the access class of the real card,
// and EF IMSI (6F07): a new card and the network locks go by its identity.
constexpr uint16_t kPassThrough[] = {0x6F3A, 0x6F3B, 0x6F3C, 0x6F3D, 0x6F40, 0x6F44, 0x6F47, 0x6F49,
                                     0x6F4A, 0x6F4B, 0x6F4C, 0x6F4D, 0x6F4E, 0x6FAE, 0x6F78, 0x6F07};

// EF SST (6F38) of a card of phase 3 or above, once its EF Phase is read:
// the toolkit's services (menu selection, the downloads, call control)
// are the card's.
constexpr uint16_t kServiceTable = 0x6F38;

bool IsPassThrough(uint16_t id) {
  if (id == kServiceTable) {
    const uint8_t phase = g_sap_SimPhase.load(std::memory_order_relaxed);
    return phase >= 3 && phase != 0xFF;
  }
  return std::find(std::begin(kPassThrough), std::end(kPassThrough), id) != std::end(kPassThrough);
}

size_t HeaderSize(const VirtualFile& f) { return f.type == kEf ? kEfHeader : kDfHeader; }
size_t DataSize(const VirtualFile& f) { return f.type == kEf ? size_t{f.record_length} * f.records : 0; }

struct Emulator {
  bool init_pending = true;
  std::array<std::vector<uint8_t>, kFileCount> images;
  uint8_t current = 0;       // virtual-table index, kNone for a pass-through file
  uint16_t current_id = 0x3F00;
  uint8_t current_record = 1;
  uint8_t last_dir = 0;      // the directory STATUS answers for
  // CHV1 (4 characters) then the second code (8 characters).
  char codes[12] = {'7', '1', '5', '8', '6', '0', '2', '9', '7', '1', '3', '5'};
};
Emulator g_emu;

void Init() {
  Emulator& e = g_emu;
  e = Emulator{};
  e.init_pending = false;
  for (size_t k = 0; k < kFileCount; ++k) {
    const VirtualFile& f = kFiles[k];
    std::vector<uint8_t>& im = e.images[k];
    im.assign(HeaderSize(f) + DataSize(f), 0);
    if (f.id == 0x6F47) std::fill(im.begin(), im.end(), 0xFF);
    uint8_t* h = im.data();  // h[n - 1] is response byte n
    if (f.type != kEf) {
      h[2] = 0x10, h[3] = 0x00;
      h[4] = static_cast<uint8_t>(f.id >> 8), h[5] = static_cast<uint8_t>(f.id);
      h[6] = f.type;
      h[12] = 0x0A, h[13] = 0x93, h[14] = 3, h[15] = 10;
      h[18] = h[19] = h[20] = h[21] = 0x83;
      continue;
    }
    const size_t size = DataSize(f);
    h[2] = static_cast<uint8_t>(size >> 8), h[3] = static_cast<uint8_t>(size);
    h[4] = static_cast<uint8_t>(f.id >> 8), h[5] = static_cast<uint8_t>(f.id);
    h[6] = 4, h[7] = 1, h[8] = h[9] = h[10] = 0, h[11] = 5, h[12] = 3;
    h[13] = f.structure;
    h[14] = f.structure == kTransparent ? 0 : f.record_length;
    uint8_t* d = h + kEfHeader;
    switch (f.id) {
      case 0x6F3A:
        std::fill(d, d + 12, 0xFF);
        std::fill(d + 14, d + 24, 0xFF);
        break;
      case 0x6F43: d[0] = 0x00, d[1] = 0xFF; break;
      case 0x6F46: {
        d[0] = 0x01;
        static const char kName[] = "ORVEX";
        std::fill(d + 1, d + 17, 0xFF);
        std::memcpy(d + 1, kName, 5);
        break;
      }
      case 0x6F05: {
        std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
        const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kSapLanguageBlock);
        uint16_t offset = 0, bsize = 0;
        if (block != nullptr && eep::LocateBlock(kSapLanguageBlock, &offset, &bsize) && bsize > kSapLanguageByte)
          d[0] = block[kSapLanguageByte];
        break;
      }
      case 0x6F07: {
        static const uint8_t kImsi[] = {0x08, 0x09, 0x05, 0x03, 0x00, 0x04, 0x03, 0x07, 0x03};
        std::memcpy(d, kImsi, sizeof kImsi);
        break;
      }
      case 0x6F38: {
        static const uint8_t kSst[] = {0xFF, 0x03, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30};
        std::memcpy(d, kSst, sizeof kSst);
        break;
      }
      case 0x6FAE: d[0] = 0x02; break;
      default: break;
    }
  }
}

using Answer = std::vector<uint8_t>;

Answer Status(uint8_t sw1, uint8_t sw2) { return Answer{sw1, sw2}; }
Answer WithStatus(Answer data, uint8_t sw1 = 0x90, uint8_t sw2 = 0x00) {
  data.push_back(sw1);
  data.push_back(sw2);
  return data;
}

int FindFile(uint16_t id) {
  for (size_t k = 0; k < kFileCount; ++k)
    if (kFiles[k].id == id) return static_cast<int>(k);
  return -1;
}

// The 56 bytes of the two settings blocks behind 6F42's records.
void ReadSmsp(uint8_t* out) {
  std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
  for (int half = 0; half < 2; ++half) {
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(half == 0 ? kSapSmspBlock1 : kSapSmspBlock2);
    if (b != nullptr) std::memcpy(out + half * kSmspHalf, b, kSmspHalf);
    else std::memset(out + half * kSmspHalf, 0xFF, kSmspHalf);
  }
}

void WriteSmsp(const uint8_t* in) {
  uint8_t copy[2 * kSmspHalf];
  std::memcpy(copy, in, sizeof copy);
  hfd2_31SaveBlockNameInRamImage(kSapSmspBlock1, copy);
  hfd2_31SaveBlockNameInRamImage(kSapSmspBlock2, copy + kSmspHalf);
}

// Moves the current record for READ/UPDATE RECORD; false: 94 04.
bool MoveRecord(const VirtualFile& f, uint8_t p1, uint8_t p2) {
  uint8_t& r = g_emu.current_record;
  switch (p2) {
    case 2:
      if (r < f.records) ++r;
      else if (f.structure == kCyclic) r = 1;
      return true;
    case 3:
      if (r > 1) --r;
      return true;
    case 4:
      if (p1 == 0) return true;
      if (p1 > f.records) return false;
      r = p1;
      return true;
    default: return true;
  }
}

Answer Local(uint8_t ins, uint8_t p1, uint8_t p2, uint8_t p3, const uint8_t* data, size_t n) {
  Emulator& e = g_emu;
  const bool have = e.current != kNone;
  const VirtualFile* f = have ? &kFiles[e.current] : nullptr;
  uint8_t* image = have ? e.images[e.current].data() : nullptr;
  uint8_t* body = have ? image + HeaderSize(*f) : nullptr;
  const size_t size = have ? DataSize(*f) : 0;
  const bool record_file = have && f->type == kEf && f->structure != kTransparent;
  const bool transparent = have && f->type == kEf && f->structure == kTransparent;
  switch (ins) {
    case 0xA4: {
      if (n < 2 || p3 < 2) return Status(0x67, 0x00);
      const int k = FindFile(static_cast<uint16_t>(data[0] << 8 | data[1]));
      if (k < 0) return Status(0x94, 0x04);
      const VirtualFile& s = kFiles[k];
      e.current = static_cast<uint8_t>(k);
      e.current_id = s.id;
      e.current_record = 1;
      if (s.type != kEf) e.last_dir = static_cast<uint8_t>(k);
      const auto& im = e.images[k];
      return WithStatus(Answer(im.begin(), im.begin() + static_cast<long>(HeaderSize(s))));
    }
    case 0xF2: {
      if (!have || f->type == kEf) return Status(0x94, 0x04);
      const auto& im = e.images[e.current];
      Answer a(im.begin(), im.begin() + static_cast<long>(kDfHeader));
      if (p3 != 0 && p3 < a.size()) a.resize(p3);
      return WithStatus(a);
    }
    case 0xB0:
    case 0xD6: {
      if (!transparent) return Status(0x94, 0x04);
      const size_t offset = size_t{p1} << 8 | p2;
      if (offset >= size) return Status(0x6B, 0x00);
      if (offset + p3 > size) return Status(0x67, 0x00);
      if (ins == 0xB0) return WithStatus(Answer(body + offset, body + offset + p3));
      if (n < p3) return Status(0x67, 0x00);
      std::memcpy(body + offset, data, p3);
      return Status(0x90, 0x00);
    }
    case 0xB2:
    case 0xDC: {
      if (!record_file) return Status(0x94, 0x04);
      if (p3 > f->record_length) return Status(0x67, 0x00);
      if (ins == 0xDC && n < p3) return Status(0x67, 0x00);
      if (!MoveRecord(*f, p1, p2)) return Status(0x94, 0x04);
      uint8_t* rec = body + size_t{f->record_length} * (e.current_record - 1);
      if (f->id == 0x6F42) {
        if (ins == 0xB2) ReadSmsp(rec);
        else if (p3 < f->record_length) return Status(0x67, 0x00);
      }
      if (ins == 0xB2) return WithStatus(Answer(rec, rec + p3));
      std::memcpy(rec, data, p3);
      if (f->id == 0x6F42) WriteSmsp(rec);
      return Status(0x90, 0x00);
    }
    case 0xA2: {
      if (!record_file) return Status(0x94, 0x04);
      if (p3 == 0 || p3 > kPatternMax || p3 > f->record_length || n < p3) return Status(0x67, 0x00);
      const uint8_t mode = p2 & 0x0F;
      const uint8_t type = p2 >> 4 & 1;
      const int last = f->records;
      int start = 0, step = 1;
      switch (mode) {
        case 0: start = 1, step = 1; break;
        case 1: start = last, step = -1; break;
        case 2:
          if (e.current_record >= last) return Status(0x94, 0x04);
          start = e.current_record + 1, step = 1;
          break;
        case 3:
          if (e.current_record <= 1) return Status(0x94, 0x04);
          start = e.current_record - 1, step = -1;
          break;
        default: return Status(0x6B, 0x00);
      }
      if (f->id == 0x6F42) ReadSmsp(body);
      for (int r = start; r >= 1 && r <= last; r += step) {
        const uint8_t* rec = body + size_t{f->record_length} * (r - 1);
        if (std::memcmp(rec, data, p3) == 0) {
          e.current_record = static_cast<uint8_t>(r);
          if (type == 1) return WithStatus(Answer{static_cast<uint8_t>(r)});
          return Status(0x90, 0x00);
        }
      }
      return Status(0x94, 0x04);
    }
    case 0x32: {
      if (!have || f->type != kEf || f->structure != kCyclic) return Status(0x94, 0x04);
      if (p3 != 3 || n < 3 || f->record_length < 3) return Status(0x67, 0x00);
      const uint8_t* old = body + size_t{f->record_length} * (e.current_record - 1);
      const uint32_t sum = (uint32_t{old[0]} << 16 | old[1] << 8 | old[2]) +
                           (uint32_t{data[0]} << 16 | data[1] << 8 | data[2]);
      if (sum > 0xFFFFFF) return Status(0x98, 0x50);
      e.current_record = static_cast<uint8_t>(e.current_record % f->records + 1);
      uint8_t* rec = body + size_t{f->record_length} * (e.current_record - 1);
      rec[0] = static_cast<uint8_t>(sum >> 16), rec[1] = static_cast<uint8_t>(sum >> 8), rec[2] = static_cast<uint8_t>(sum);
      return WithStatus(Answer{rec[0], rec[1], rec[2], data[0], data[1], data[2]});
    }
    case 0x20: {
      if (n < 8 || p3 < 8) return Status(0x67, 0x00);
      bool ok;
      if (p2 == 1) ok = std::memcmp(data, e.codes, 4) == 0 || std::memcmp(data + 4, e.codes, 4) == 0;
      else ok = std::memcmp(data, e.codes + 4, 8) == 0;
      return ok ? Status(0x90, 0x00) : Status(0x98, 0x04);
    }
    case 0x24: {
      if (n < 16 || p3 < 16) return Status(0x67, 0x00);
      if (p2 == 1) {
        if (std::memcmp(data, e.codes, 4) == 0) std::memcpy(e.codes, data + 8, 4);
        else if (std::memcmp(data + 4, e.codes, 4) == 0) std::memcpy(e.codes, data + 12, 4);
        else return Status(0x98, 0x04);
        return Status(0x90, 0x00);
      }
      if (std::memcmp(data, e.codes + 4, 8) != 0) return Status(0x98, 0x04);
      std::memcpy(e.codes + 4, data + 8, 8);
      return Status(0x90, 0x00);
    }
    case 0x26:
    case 0x28:
    case 0x2C:
    case 0x04:
    case 0x44: return Status(0x90, 0x00);
    default: return Status(0x6D, 0x00);  // no card to take an unknown instruction
  }
}

bool GoesToCard(uint8_t ins, const uint8_t* data, size_t n) {
  if (g_sap_RealCardInUse.load(std::memory_order_relaxed) == 0) {
    return false;
  }
  const Emulator& e = g_emu;
  if (ins == 0xA4) {
    if (n < 2) return false;
    const uint16_t id = static_cast<uint16_t>(data[0] << 8 | data[1]);
    const int k = FindFile(id);
    if (k >= 0) return IsPassThrough(id) || k < 5;
    return IsPassThrough(id);
  }
  // STATUS answers for the current directory, which is always selected on
  // the card, whatever emulated file was selected after it.
  if (ins == 0xF2) return true;
  if (e.current == kNone || IsPassThrough(e.current_id)) return true;
  switch (ins) {
    case 0x20: case 0x24: case 0x26: case 0x28: case 0x2C: case 0x04: case 0x44: return true;
    case 0xB0: case 0xD6: case 0xB2: case 0xDC: case 0xA2: case 0x32: return false;
    default: return true;
  }
}

}  // namespace

void sap_ResetEmulator() { Init(); }

std::vector<uint8_t> sap_EmulatorAnswer(const uint8_t* apdu, const uint8_t* data, size_t n) {
  if (g_emu.init_pending) Init();
  const uint8_t ins = apdu[1];
  if (GoesToCard(ins, data, n)) {
    if (ins == 0xA4 && n >= 2) {
      const uint16_t id = static_cast<uint16_t>(data[0] << 8 | data[1]);
      const int k = FindFile(id);
      g_emu.current = k >= 0 ? static_cast<uint8_t>(k) : kNone;
      g_emu.current_id = id;
    }
    return {};
  }
  return Local(ins, apdu[2], apdu[3], apdu[4], data, n);
}

void sap_EmulateCommand(RtkMessage* m) {
  const RtkProcessAddress sap = RtkAddress(0, PID_SAP);
  const RtkProcessAddress hsmc = RtkAddress(0, PID_HSMC);
  if (m->length < kHsmcCommandHeaderSize) {
    RtkReleaseMemory(m);
    return;
  }
  auto* req = reinterpret_cast<HsmcCommandReq*>(m);
  const size_t n = m->op == TDA_SEND_DATA_TO_CARD_REQ ? m->length - kHsmcCommandHeaderSize : 0;
  const Answer a = sap_EmulatorAnswer(req->apdu, req->data, n);
  if (a.empty()) {
    Rtk05_2SendMsgToProcess(sap, hsmc, m->op, m);
    return;
  }
  RtkReleaseMemory(m);
  auto* answer = static_cast<HsmcAnswerCnf*>(RtkGetMemory(sizeof(HsmcAnswerCnf)));
  if (answer == nullptr) return;
  const size_t count = std::min(a.size(), sizeof(answer->bytes));
  answer->count = static_cast<uint16_t>(count);
  std::memcpy(answer->bytes, a.data(), count);
  Rtk05_2SendMsgToProcess(sap, hsmc, TDA_ANSWER_FROM_CARD_CNF, answer);
}
