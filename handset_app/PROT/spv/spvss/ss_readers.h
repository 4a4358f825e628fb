// Two readers of the supplementary-service check answer that the MMI's ss
// module saves (APPI_SS_CHECK_GSM_STRING_CNF, 184 bytes, header included):
// the automatic-language flag and the international dialling code of a
// language code. Both give 0 while no answer has been saved.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSsCheckCnfSize = 184;
constexpr size_t kSsAutoLangFlagOffset = 12;
constexpr size_t kSsIntDialCodeOffset = 14;  // in memory order, as SPS writes it

uint8_t ss_GetAutoLangFlag();
uint16_t ss_GetIntDialCode();
