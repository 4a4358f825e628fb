// tshark's WBXML dissector on a compiled document: the document goes out
// as the body of an HTTP response (text2pcap puts it on TCP port 80) and
// every line of tshark's verbose WBXML tree comes back.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace handset_testing {

inline std::vector<std::string> TsharkWbxmlLines(const std::string& wbxml, const std::string& content_type) {
  char dir[] = "/tmp/tshark_wbxml_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string hex = std::string(dir) + "/in.txt", pcap = std::string(dir) + "/in.pcap";
  const std::string http = "HTTP/1.1 200 OK\r\nContent-Type: " + content_type +
                           "\r\nContent-Length: " + std::to_string(wbxml.size()) + "\r\n\r\n" + wbxml;
  {
    std::ofstream f(hex);
    for (size_t i = 0; i < http.size(); i += 16) {
      char line[24];
      std::snprintf(line, sizeof line, "%06zx", i);
      f << line;
      for (size_t k = i; k < i + 16 && k < http.size(); ++k) {
        char b[4];
        std::snprintf(b, sizeof b, " %02x", static_cast<unsigned char>(http[k]));
        f << b;
      }
      f << "\n";
    }
  }
  std::vector<std::string> out;
  const std::string cmd = "text2pcap -q -T 80,40000 " + hex + " " + pcap + " >/dev/null 2>&1 && tshark -r " + pcap +
                          " -V -O wbxml 2>/dev/null";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out.emplace_back(buf);
    pclose(p);
  }
  std::remove(hex.c_str());
  std::remove(pcap.c_str());
  std::remove(dir);
  return out;
}

}  // namespace handset_testing
