/*
 * Holds the one shared set of colour routines, whose defaults report failure until replaced.
 */
#include "libtessan/Mms/tsnmmslib/PP/pp_colour.h"

namespace {

PpColourNames& Names() {
  static PpColourNames names;
  return names;
}

}  // namespace

const PpColourNames& pp_ColourNames() { return Names(); }
void pp_InstallColourNames(const PpColourNames& names) { Names() = names; }
