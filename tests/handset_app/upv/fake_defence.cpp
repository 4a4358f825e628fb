#include "tests/handset_app/upv/fake_defence.h"

#include "handset_app/hw/din3_defense.h"

std::vector<std::pair<uint8_t, uint32_t>>& ReportedDefences() {
  static std::vector<std::pair<uint8_t, uint32_t>> reports;
  return reports;
}

void din3_0GeneralDefense(uint8_t severity, uint32_t code) {
  ReportedDefences().emplace_back(severity, code);
}
