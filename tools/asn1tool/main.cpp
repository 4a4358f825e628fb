// asn1tool: encodes PDUs of the ASN.1 tables from their text form, and
// decodes them back to it.
//   asn1tool encode <table> <PDU> [--in file] [--hex | --out file] [--pcap file --udp port]
//   asn1tool decode <table> <PDU> [--hex STRING | --in file]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/asn1tool/codec.h"
#include "tools/asn1tool/pcap_writer.h"

namespace {

// Runs one conversion per call: main resolves the command, the table and the PDU in that order,
// then parses the options and hands over to Encode or Decode. Each of those reads its whole input
// into memory, converts it through codec.h and writes the result. Results go to standard output or
// the named files, while errors and notes go to standard error. The exit status is 0 on success, 2
// for a command line that is refused and 1 when reading, converting or writing fails.
constexpr int kUsage = 2;
constexpr int kFailed = 1;

void Usage() {
  std::cerr << "usage: asn1tool encode <table> <PDU> [--in file] [--hex | --out file] [--pcap file --udp port]\n"
               "       asn1tool decode <table> <PDU> [--hex STRING | --in file]\n"
               "Encode reads the text form (from the file or standard input) and prints the\n"
               "encoding in hex unless --out or --pcap is given. Decode reads the encoding\n"
               "(hex, a binary file, or binary standard input) and prints the text form.\n"
               "Tables: "
            << asn1tool::TableNames() << "; the PDU is a type name or a number.\n";
}

int Fail(const std::string& message) {
  std::cerr << "asn1tool: " << message << "\n";
  return kFailed;
}

// An empty path stands for standard input, which is how an absent --in arrives here.
bool ReadAll(const std::string& path, std::string* out, std::string* error) {
  if (path.empty()) {
    out->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream s;
  // An empty file sets the fail bit of s, not of in, so it passes the check below and yields an
  // empty string.
  s << in.rdbuf();
  if (in.bad()) {
    *error = path + ": read error";
    return false;
  }
  *out = s.str();
  return true;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts too, because buffered data may reach the disk only now.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) *error = path + ": " + std::strerror(errno);
  return ok;
}

struct Options {
  std::string in, out, pcap, hexText;
  bool hex = false;
  // Kept apart from hexText so that --hex with an empty string still counts as given and does not
  // fall back to standard input.
  bool hexGiven = false;
  // -1 means not given; 0 cannot serve for that, as it is an accepted port.
  int udpPort = -1;
};

// Parses the options after <table> <PDU>; false on a usage error.
bool ParseOptions(bool encode, int argc, char** argv, Options* o) {
  // argv[1] to argv[3] are the command, table and PDU, which main has already checked to be there.
  for (int i = 4; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the value and moves i past it, whatever it looks like: in "--in
    // --hex" the file name is "--hex".
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) {
        std::cerr << "asn1tool: " << a << " needs a value\n";
        return false;
      }
      *v = argv[++i];
      return true;
    };
    if (a == "--in") {
      if (!value(&o->in)) return false;
    } else if (a == "--hex" && encode) {
      // For encode --hex is a bare switch that asks for hex output; for decode, in the next
      // branch, it takes the input itself as its value.
      o->hex = true;
    } else if (a == "--hex") {
      if (!value(&o->hexText)) return false;
      o->hexGiven = true;
    } else if (a == "--out" && encode) {
      if (!value(&o->out)) return false;
    } else if (a == "--pcap" && encode) {
      if (!value(&o->pcap)) return false;
    } else if (a == "--udp" && encode) {
      std::string p;
      if (!value(&p)) return false;
      char* end = nullptr;
      errno = 0;
      long port = std::strtol(p.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "5060x" leaves *end at 'x'. An empty
      // string leaves *end at 0 and needs its own test, and errno catches numbers too large for
      // long.
      if (p.empty() || *end || errno || port < 0 || port > 65535) {
        std::cerr << "asn1tool: --udp needs a port number 0..65535, not '" << p << "'\n";
        return false;
      }
      o->udpPort = static_cast<int>(port);
    } else {
      std::cerr << "asn1tool: unknown option '" << a << "'\n";
      return false;
    }
  }
  if (encode && o->hex && !o->out.empty()) {
    std::cerr << "asn1tool: --hex and --out exclude each other\n";
    return false;
  }
  // Both sides are true when neither option is given and false when both are, so they differ only
  // when one stands alone.
  if (encode && o->pcap.empty() != (o->udpPort < 0)) {
    std::cerr << "asn1tool: --pcap and --udp go together\n";
    return false;
  }
  if (!encode && o->hexGiven && !o->in.empty()) {
    std::cerr << "asn1tool: --hex and --in exclude each other\n";
    return false;
  }
  return true;
}

int Encode(const plat::asn1::Type& pdu, const Options& o) {
  std::string text, error;
  if (!ReadAll(o.in, &text, &error)) return Fail(error);
  std::vector<uint8_t> octets;
  if (!asn1tool::EncodeText(pdu, text, &octets, &error))
    return Fail((o.in.empty() ? std::string("<stdin>") : o.in) + ": " + error);
  // --out and --pcap may be combined. The plain file is written first, so it stays in place if the
  // capture then fails.
  if (!o.out.empty() && !WriteAll(o.out, octets, &error)) return Fail(error);
  if (!o.pcap.empty()) {
    asn1tool::PcapWriter w;
    uint16_t port = static_cast<uint16_t>(o.udpPort);
    // The chain stops at the first failure, with error set by that step. Close belongs to it
    // because buffered frames may fail to be written only there.
    if (!w.Open(o.pcap, &error) || !w.WriteUdp(port, port, octets.data(), octets.size(), &error) ||
        !w.Close(&error))
      return Fail(error);
  }
  // Hex is the default when no file is asked for; with --pcap it appears only if --hex is given as
  // well.
  if (o.hex || (o.out.empty() && o.pcap.empty()))
    std::cout << asn1tool::ToHex(octets.data(), octets.size()) << "\n";
  return 0;
}

int Decode(const plat::asn1::Type& pdu, const Options& o) {
  std::string error;
  std::vector<uint8_t> octets;
  if (o.hexGiven) {
    if (!asn1tool::ParseHex(o.hexText, &octets, &error)) return Fail("--hex: " + error);
  } else {
    std::string raw;
    if (!ReadAll(o.in, &raw, &error)) return Fail(error);
    octets.assign(raw.begin(), raw.end());
  }
  std::string text;
  size_t consumed = 0;
  if (!asn1tool::DecodeToText(pdu, octets.data(), octets.size(), true, &text, &consumed, &error))
    return Fail(error);
  std::cout << text << "\n";
  // Trailing octets are only noted, on standard error, and the status stays 0. With 10 octets read
  // and 7 consumed the note says 3.
  if (consumed < octets.size())
    std::cerr << "asn1tool: note: " << octets.size() - consumed << " octets follow the value\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    Usage();
    return kUsage;
  }
  std::string command = argv[1];
  if (command != "encode" && command != "decode") {
    std::cerr << "asn1tool: unknown command '" << command << "'\n";
    Usage();
    return kUsage;
  }
  const plat::asn1::ControlTable* table = asn1tool::FindTable(argv[2]);
  if (!table) {
    std::cerr << "asn1tool: unknown table '" << argv[2] << "'; tables: " << asn1tool::TableNames() << "\n";
    return kUsage;
  }
  const plat::asn1::Type* pdu = asn1tool::FindPdu(*table, argv[3]);
  if (!pdu) {
    std::cerr << "asn1tool: no PDU '" << argv[3] << "' in " << table->name
              << "; PDUs: " << asn1tool::PduNames(*table) << "\n";
    return kUsage;
  }
  Options o;
  if (!ParseOptions(command == "encode", argc, argv, &o)) return kUsage;
  return command == "encode" ? Encode(*pdu, o) : Decode(*pdu, o);
}
