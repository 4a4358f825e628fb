/*
 * Keeps the numbers that vary by vendor and builds the object identifier table from them, and
 * reads and writes the extension and password items in the settings store. Patterns with two
 * marker values are expanded into g_arcs and g_smsArcs, first during static initialisation and
 * again whenever mHAL_cfg_setVendorArcs changes the arcs. The arcs and the rebuild share g_mu,
 * while the manufacturer code and terminal service are independent atomics.
 */
#include "libmerrow/h323/config/hal_settings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <string.h>

#include "libmerrow/foundation/program_services.h"

namespace {

std::mutex g_mu;
uint32_t g_arcA = kHalDefaultVendorArcA;
uint32_t g_arcB = kHalDefaultVendorArcB;
std::atomic<uint16_t> g_manufacturerCode{kHalDefaultManufacturerCode};

// Arc patterns of the table; 0xFFFFFFFF marks arc A, 0xFFFFFFFE arc B.
constexpr uint32_t kA = 0xFFFFFFFF;
constexpr uint32_t kB = 0xFFFFFFFE;
// The first number of a row is its arc count, the rest are the arcs; ten columns fit a count and
// up to nine arcs.
constexpr uint32_t kPatterns[kHalOidTableSize][10] = {
    {6, 1, 3, 14, 3, 2, 6},
    {7, 2, 16, 840, 1, kA, 1, 3},
    {7, 0, 0, 8, 235, 0, 3, 60},
    {8, 2, 16, 840, 1, kA, 1, 6, 2},
    {8, 2, 16, 840, 1, kB, 4, 2, 10},
    {9, 2, 16, 840, 1, kA, 1, 6, 1, 3},
    {9, 2, 16, 840, 1, kA, 1, 6, 1, 4},
    {9, 2, 16, 840, 1, kA, 1, 6, 1, 5},
    {9, 2, 16, 840, 1, kB, 4, 7, 1, 2},
};

uint32_t g_arcs[kHalOidTableSize][9];
Em_ObjectID g_table[kHalOidTableSize];

// The short-message identifier {2 16 840 1 B 4 11 1}, beside the table.
constexpr uint32_t kSmsPattern[] = {8, 2, 16, 840, 1, kB, 4, 11, 1};
uint32_t g_smsArcs[8];
Em_ObjectID g_smsOid;

// Under g_mu.
void BuildTable() {
  // Rewrites the arcs in place, so entry addresses handed out earlier stay the same and show the
  // new arcs.
  for (unsigned long i = 0; i < kHalOidTableSize; ++i) {
    const uint32_t count = kPatterns[i][0];
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t arc = kPatterns[i][k + 1];
      // Row 1 becomes 2.16.840.1.arcA.1.3 with count 7.
      g_arcs[i][k] = arc == kA ? g_arcA : arc == kB ? g_arcB : arc;
    }
    g_table[i].count = static_cast<uint16_t>(count);
    g_table[i].value = g_arcs[i];
  }
  for (uint32_t k = 0; k < kSmsPattern[0]; ++k) {
    const uint32_t arc = kSmsPattern[k + 1];
    g_smsArcs[k] = arc == kA ? g_arcA : arc == kB ? g_arcB : arc;
  }
  g_smsOid.count = static_cast<uint16_t>(kSmsPattern[0]);
  g_smsOid.value = g_smsArcs;
}

// Runs the first build with the default arcs while the program's statics are initialised.
bool g_built = [] {
  std::lock_guard<std::mutex> lk(g_mu);
  BuildTable();
  return true;
}();

std::atomic<int> g_terminalService{0};

// Items 6 and 7 of the settings: 14-byte fields.
constexpr uint8_t kExtensionItem = 6;
constexpr uint8_t kPasswordItem = 7;
constexpr size_t kFieldSize = 14;
constexpr size_t kExtensionMax = 13;
constexpr size_t kPasswordMax = 11;

int WriteField(uint8_t item, size_t max, const char* text) {
  if (!text) return -1;
  // Looking one character past the limit is enough to detect excess: a 14-character extension
  // gives 14 > 13 and is refused with -1, not cut. An empty text is accepted and writes a field of
  // zeros.
  const size_t n = strnlen(text, max + 1);
  if (n > max) return -1;
  char field[kFieldSize] = {};
  std::memcpy(field, text, n);
  const int rv = write_orvex_h323_db(item, field, 0, 0);
  // The field may hold the password.
  explicit_bzero(field, sizeof field);
  return rv;
}

}  // namespace

uint32_t mHAL_cfg_getVendorArcA() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_arcA;
}

uint32_t mHAL_cfg_getVendorArcB() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_arcB;
}

void mHAL_cfg_setVendorArcs(uint32_t a, uint32_t b) {
  // Both arcs and the rebuild fall under one lock, so no table is built from one old and one new
  // arc.
  std::lock_guard<std::mutex> lk(g_mu);
  g_arcA = a;
  g_arcB = b;
  BuildTable();
}

uint16_t mHAL_cfg_getManufacturerCode() { return g_manufacturerCode.load(); }

void mHAL_cfg_setManufacturerCode(uint16_t code) { g_manufacturerCode.store(code); }

const Em_ObjectID* mHAL_ras_OidTableEntry(unsigned long index) {
  (void)g_built;
  return index < kHalOidTableSize ? &g_table[index] : nullptr;
}

const Em_ObjectID* mHAL_ras_SmsOid() {
  (void)g_built;
  return &g_smsOid;
}

bool mHAL_ras_OIDIsEqual(const Em_ObjectID& a, const Em_ObjectID& b) {
  if (a.count != b.count) return false;
  // Two empty identifiers are equal whatever their pointers; a null pointer with a non-zero count
  // equals nothing.
  if (a.count == 0) return true;
  if (!a.value || !b.value) return false;
  return std::equal(a.value, a.value + a.count, b.value);
}

int mHAL_cfg_setExtension(const char* extension) {
  return WriteField(kExtensionItem, kExtensionMax, extension);
}

int mHAL_cfg_setPassword(const char* password) {
  return WriteField(kPasswordItem, kPasswordMax, password);
}

// Returns the full stored length even if `out` got less: "20145" with size 4 gives "201" and 5. A
// null `out` or size 0 just asks for the length.
size_t mHAL_cfg_getExtension(char* out, size_t size) {
  char field[kFieldSize] = {};
  if (read_orvex_h323_db(kExtensionItem, field, nullptr, nullptr) != 1) field[0] = '\0';
  const size_t n = strnlen(field, sizeof field);
  if (out && size) {
    const size_t k = std::min(n, size - 1);
    std::memcpy(out, field, k);
    out[k] = '\0';
  }
  return n;
}

size_t mHAL_cfg_getPasswordLength() {
  char field[kFieldSize] = {};
  // A failed read counts as an empty password, length 0.
  if (read_orvex_h323_db(kPasswordItem, field, nullptr, nullptr) != 1) field[0] = '\0';
  const size_t n = strnlen(field, sizeof field);
  explicit_bzero(field, sizeof field);
  return n;
}

void mHAL_ras_SetTerminalService(int service) { g_terminalService.store(service); }

int mHAL_ras_GetTerminalService() { return g_terminalService.load(); }
