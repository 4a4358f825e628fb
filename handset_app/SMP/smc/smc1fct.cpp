// The memory limits RFM and PMBS of the record table.
#include "handset_app/SMP/smc/smc.h"
#include "handset_app/trace/trace.h"

namespace {

uint32_t v_smc_Rfm = kSpctMemoryDefault;
uint32_t v_smc_Pmbs = kSpctMemoryDefault;

}  // namespace

uint8_t smc1_0SetRFM(uint32_t value) {
  upv2_0SpvTrace("\tFunction called : smc1_0SetRFM");
  if (value > v_smc_Pmbs) return kSpctBadOrder;
  v_smc_Rfm = value;
  return kSpctOk;
}

uint8_t smc1_1SetPMBS(uint32_t value) {
  upv2_0SpvTrace("\tFunction called : smc1_1SetPMBS");
  if (value < v_smc_Rfm) return kSpctBadOrder;
  v_smc_Pmbs = value;
  return kSpctOk;
}

uint32_t smc1_2GetRFM() {
  upv2_0SpvTrace("\tFunction called : smc1_2GetRFM");
  return v_smc_Rfm;
}

uint32_t smc1_3GetPMBS() {
  upv2_0SpvTrace("\tFunction called : smc1_3GetPMBS");
  return v_smc_Pmbs;
}
