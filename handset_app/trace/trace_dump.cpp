// Settings range dumps, memory dumps and block descriptions.
#include "handset_app/trace/trace_dump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/console/console.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/message_names.h"

namespace {

// Settings blocks whose contents are passwords or keys. Their numeric ids
// come with the catalogue of settings blocks.
constexpr const char* kSecretBlocks[] = {
    "HEE_UPGRADE_LOGIN_PASSWORD", "HEE_WIFI_EAP_PASSWORD", "HEE_WIFI_EAP_TLS_PASSWORD",
    "HEE_SETTINGS_SIP_AUTH",      "HEE_SIP_STACK_SIP_KEY", "HEE_WAP_ENCRYPTED_DATA_UNLOCK_CODE",
};

constexpr uint32_t kRangeMax = 4096;
constexpr size_t kMemoryRows = 4;
constexpr size_t kRowBytes = 16;

using console::Append;

void Print(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

char HexDigit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

}  // namespace

bool trace_IsSecretBlock(const char* block_name) {
  if (block_name == nullptr) return false;
  for (const char* secret : kSecretBlocks) {
    if (strcmp(block_name, secret) == 0) return true;
  }
  return false;
}

namespace {

// One row of a dump: 16 bytes in hexadecimal (a dash after the eighth),
// then as text; bytes past `available` are left blank. Control bytes, and
// with `ascii_only` bytes from 0x80, show as '.'.
void AppendDumpRow(std::string* out, const uint8_t* bytes, size_t available, bool ascii_only) {
  for (size_t i = 0; i < kRowBytes; ++i) {
    if (i == 8) *out += '-';
    if (i >= available) {
      *out += "   ";
      continue;
    }
    const uint8_t b = bytes[i];
    if (i < 8) *out += ' ';
    *out += HexDigit(b >> 4);
    *out += HexDigit(b);
    if (i >= 8) *out += ' ';
  }
  *out += " |";
  for (size_t i = 0; i < kRowBytes; ++i) {
    if (i >= available) {
      *out += ' ';
      continue;
    }
    const uint8_t b = bytes[i];
    *out += b < 0x20 || (ascii_only && b >= 0x80) ? '.' : static_cast<char>(b);
  }
  *out += "|\r\n";
}

}  // namespace

void trace_DumpRange(const char* name, uint32_t offset, const uint8_t* data, uint32_t length) {
  if (name == nullptr) name = "";
  std::string out(75, '=');
  out += '\n';
  Append(&out, "[ %s ] OFFSET:0x%x, SIZE:0x%x(%d) \n", name, offset, length,
         static_cast<int>(length));
  out.append(75, '-');
  out += '\n';
  const uint32_t shown = data == nullptr ? 0 : length < kRangeMax ? length : kRangeMax;
  if (trace_IsSecretBlock(name)) {
    Append(&out, "0x%04x| (secret: %u bytes not shown)\r\n", offset, length);
    Print(out);
    return;
  }
  for (uint32_t row = 0; row < shown; row += kRowBytes) {
    Append(&out, "0x%04x|", offset + row);
    AppendDumpRow(&out, data + row, shown - row, false);
  }
  Print(out);
}

void trace_DumpMemory(const void* address, size_t readable) {
  const auto* bytes = static_cast<const uint8_t*>(address);
  std::string out(77, '=');
  out += '\n';
  for (size_t row = 0; row < kMemoryRows; ++row) {
    const size_t first = row * kRowBytes;
    Append(&out, "0x%04" PRIxPTR " |", reinterpret_cast<uintptr_t>(bytes) + first);
    AppendDumpRow(&out, bytes + first, first < readable ? readable - first : 0, true);
  }
  Print(out);
}

void trace_DescribeBlock(const void* header) {
  const auto* h = static_cast<const RtkBlockHeader*>(header);
  std::string out;
  if ((h->record_kind & 1) != 0) {
    const RtkTimerId id = static_cast<const RtkTimerRecord*>(header)->timer_id;
    Append(&out, "TIMER : %s(0x%06x), received_process = 0x%02x\n", RtkGetMessageName(id), id,
           static_cast<unsigned>(id >> 16 & 0xFF));
  } else {
    const auto* m = static_cast<const RtkMessage*>(RtkUserOf(const_cast<RtkBlockHeader*>(h)));
    Append(&out, "MSG   : %s(0x%04x), 0x%02x -> 0x%02x\n", RtkGetMessageName(m->op), m->op,
           RtkPidOf(m->tx), RtkPidOf(m->rx));
  }
  Print(out);
}
