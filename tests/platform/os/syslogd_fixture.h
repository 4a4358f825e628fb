// A root folder with the emulated syslogd's file read back as lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "os_fixture.h"

namespace os_test {

class SyslogdTest : public OsTest {
 protected:
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    std::istringstream in(Read(plat::os::SyslogPath()));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The "IDENT: message" part of each line.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (auto& l : Lines()) {
      // "MMM DD HH:MM:SS host " comes first.
      size_t host_end = l.find(' ', 16);
      out.push_back(host_end == std::string::npos ? l : l.substr(host_end + 1));
    }
    return out;
  }
};

using Strings = std::vector<std::string>;

}  // namespace os_test
