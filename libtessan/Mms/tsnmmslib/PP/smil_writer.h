// The SMIL writer: the presentation tree as SMIL text in a fixed order
// with fixed attribute names and nothing between elements, importing each
// presented object and each attachment into the pack session so that the
// references written are the locations of the parts packed.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/PP/pp_tree.h"

// 0 with the SMIL data {UCS-2, object type 15}; 1 without memory; an
// import's code. Nothing is handed out on failure.
uint32_t Smil_Pack(const MsgTree* tree, uint16_t session, PPObjectData** out);
