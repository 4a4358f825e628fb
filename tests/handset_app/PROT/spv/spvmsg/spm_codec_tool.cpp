// Line tool over the TPDU codec: "decode HEX" prints the decoded record's
// fields, "encode HEX" the message decoded and encoded again (service-centre
// field and TPDU as hex), "push HEX" what the push finders read of a
// user-data area {length, header, WSP PDU}: the MMS check, the WDP result
// with reference, total and segment, the WSP result with the PDU type and
// the X-Wap-Application-Id value.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/spvmsg/spm.h"
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

std::string Text(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::vector<uint8_t> data = FromHex(space == std::string::npos ? "" : line.substr(space + 1));
    if (verb == "push") {
      uint8_t length = 0, total = 0, segment = 0, type = 0, value = 0;
      uint16_t reference = 0;
      const int mms = IsMsgForMMS(data.data(), data.size());
      const int wdp = data.size() > 1 ? spm_FindWdpHeaders(data.data() + 1, data.size() - 1, &length, &reference,
                                                           &total, &segment)
                                      : 0;
      const size_t at = size_t{1} + length + 1;
      const int wsp = wdp != 0 && at <= data.size()
                          ? spm_FindWspHeaders(data.data() + at, data.size() - at, &type, 0xAF, &value)
                          : 0;
      std::cout << mms << '\t' << wdp << '\t' << reference << '\t' << int(total) << '\t' << int(segment) << '\t'
                << wsp << '\t' << int(type) << '\t' << int(value) << '\n'
                << std::flush;
      continue;
    }
    spm::SmsDecodedRecord r;
    spm2_5DecodeSms(data.data(), data.size(), &r, 255, 0);
    if (verb == "encode") {
      spm::SmsEncodedMessage m;
      if (r.status == 0 || !spm2_35EncodeSms(&r, &m, 0)) {
        std::cout << "-\n" << std::flush;
      } else {
        std::cout << Hex(m.bytes, m.length) << "\n" << std::flush;
      }
      continue;
    }
    const auto& t = r.tpdu;
    std::cout << int(r.status) << '\t' << Text(r.service_centre.text, sizeof r.service_centre.text) << '\t'
              << int(t.flags[0]) << '\t' << int(t.reference) << '\t' << int(t.address.ton_npi) << '\t'
              << Text(t.address.text, sizeof t.address.text) << '\t' << int(t.msg.pid[0]) << '\t'
              << int(t.msg.pid[1]) << '\t' << int(t.msg.dcs[0]) << '\t' << int(t.msg.dcs[1]) << '\t'
              << Hex(t.msg.time, sizeof t.msg.time) << '\t' << Hex(t.msg.concat, 4) << '\t'
              << Hex(t.msg.user_data, 1 + (t.msg.dcs[0] == 0 ? (t.msg.user_data[0] * 7 + 7) / 8 : t.msg.user_data[0]))
              << '\t' << Hex(t.report.scts, 24) << '\t' << Hex(t.report.discharge, 24) << '\t'
              << int(t.report.status) << '\t' << Hex(t.msg.user_data, sizeof t.msg.user_data) << '\n'
              << std::flush;
  }
  return 0;
}
