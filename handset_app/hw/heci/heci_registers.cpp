// PMU register functions: one driver call each on the PMU handle that
// pmu_IST opened; the driver serialises them.
#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/heci/heci_defence.h"
#include "handset_app/hw/hw_start.h"
#include "platform/board/dev_io.h"

namespace {

using plat::devices::kPmuMaxRead;
using plat::devices::kPmuPrepareRestart;
using plat::devices::kPmuReadRegisters;
using plat::devices::kPmuRestartValue;
using plat::devices::kPmuWriteRegister;
using plat::devices::PmuReadRecord;
using plat::devices::PmuWriteRecord;

}  // namespace

extern "C" {

int pmu_WriteRegister(uint8_t reg, uint8_t value) {
  PmuWriteRecord rec{reg, value, {}};
  if (plat_ioctl(pmu_Handle(), kPmuWriteRegister, &rec) != 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefWriteRegister);
    return -1;
  }
  return 0;
}

int pmu_ReadRegister(uint8_t reg, uint8_t* value) {
  if (value == nullptr) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefReadNull);
    return -1;
  }
  PmuReadRecord rec{};
  rec.reg = reg;
  rec.data[0] = 1;
  if (plat_ioctl(pmu_Handle(), kPmuReadRegisters, &rec) != 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefReadRegister);
    return -1;
  }
  *value = rec.data[0];
  return 0;
}

int pmu_ReadRegisterBlock(uint8_t first, uint8_t* dest, unsigned count) {
  if (count > static_cast<unsigned>(kPmuMaxRead) || dest == nullptr) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefBlockArgs);
    return -1;
  }
  PmuReadRecord rec{};
  rec.reg = first;
  rec.data[0] = static_cast<uint8_t>(count);
  if (plat_ioctl(pmu_Handle(), kPmuReadRegisters, &rec) != 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefBlockRead);
    return -1;
  }
  std::memcpy(dest, rec.data, count);
  return 0;
}

int pmu_ReadRegisters(uint8_t first, uint8_t* dest, unsigned count) {
  if (dest == nullptr) return 0;
  int r = count == 1 ? pmu_ReadRegister(first, dest) : pmu_ReadRegisterBlock(first, dest, count);
  return r == 0 ? 1 : 0;
}

int pmu_WriteRegisters(uint8_t first, const uint8_t* src, unsigned count) {
  if (src == nullptr) return 0;
  for (unsigned i = 0; i < count; ++i) {
    if (pmu_WriteRegister(static_cast<uint8_t>(first + i), src[i]) != 0) return 0;
  }
  return 1;
}

void pmu_PrepareRestart(void) {
  uint32_t value = kPmuRestartValue;
  if (plat_ioctl(pmu_Handle(), kPmuPrepareRestart, &value) < 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefPrepareRestart);
  }
}

uintptr_t LnkStubPassValue2(uintptr_t value) { return value; }

}  // extern "C"
