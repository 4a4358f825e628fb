// The screen-script assembler and validator.
//
// Text form, one record per line (';' or '#' starts a comment):
//   script NAME [notrack]   starts a script; a tracked script begins with
//                           an MCC_TRACKING_MCC record naming it
//   LABEL:                  names the next record (labels are local to
//                           their script), alone or before a record
//   OPCODE FIELD=VALUE ...  one record; fields att1 .. att5 (or a1 .. a5)
//                           and link; fields left out are 0, the link none
// Values: decimal or 0x hexadecimal numbers, negative numbers (-15 is
// 0xFFF1 in a 16-bit field), module names in att1 (cal, net, ...), message
// and timer names of the kernel's name table, the look flags' FL_ names,
// hi(V) and lo(V) for the halves of a 32-bit value, timer(NAME) for the
// low byte of an MMI timer's id (the MCC_TIMER selector). A link is a label of the script, the name of
// another script (a call or transfer to its first record) or "text".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LkScriptImage;

struct MccSource {
  std::string file;  // for messages
  std::string text;
};

// Assembles the sources into one image. False with the problems, one a
// line as "file:line: message", when a source is refused.
bool MccAssemble(const std::vector<MccSource>& sources, std::vector<uint8_t>* image,
                 std::vector<std::string>* problems);

// Checks a loaded image: opcodes not built by the look engine, module
// columns out of range, operands the opcode's own check refuses, links
// out of their script (a link may go to the first record of another
// script), calls and transfers without a target, user-event records
// without their block start, list items and update events without an
// MCC_DYNMENU_INDICATOR before them and an MCC_RETMENU back to the scene
// start without an MCC_SCEN_BEGIN before it (the walks back to them stop
// at the script's start), scripts that run past their last record.
// Problems name the script and the record index within it.
bool MccValidate(const LkScriptImage& image, std::vector<std::string>* problems);

// Writes the image as a C++ source defining `symbol` and `symbol_size`.
std::string MccImageAsCpp(const std::vector<uint8_t>& image, const std::string& symbol);
