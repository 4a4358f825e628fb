// Valid encodings to start fuzzing a PDU decoder from.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/asn1/per.h"

std::vector<std::vector<uint8_t>> FuzzSeeds(const plat::asn1::ControlTable& table, int pdu);
