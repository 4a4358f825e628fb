// The handset's audio capability tables: G.711 µ-law and A-law, G.729
// Annex A with and without Annex B, and G.726 at 32 kbit/s as a generic
// capability, each codec's entries side by side, largest packet first.
// The multi-frame setting chooses one of three sizes (10, 25 or 30).
#pragma once

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_types.h"

// {0 0 7 726 1 0}: the G.726 generic capability.
extern const Em_ObjectID _g726OID;
// The G.726 generic capability's maximum bit rate (units of 100 bit/s).
inline constexpr uint32_t kG726MaxBitRate = 320;
// Samples of one 10 ms frame: the collapsing value of one frame.
inline constexpr uint16_t kG726SamplesPerFrame = 80;

// Fills the generic entries; safe to call more than once.
void initG726AudioCapability();
// 25 when the multi-frame setting is 1, 30 when 2, else 10.
int iptTxCapTblSize();
// The table the multi-frame setting chooses.
const EmAudioCapability* iptTxCap();
