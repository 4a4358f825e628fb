// eep_write: writes H.323 settings into a root folder's section files
// before the handset boots, in the format the handset's settings store
// reads (each changed section's header and checksum written again).
#include <arpa/inet.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "handset_app/callsettings/h323_items.h"
#include "handset_app/eep/fmm/file_backend.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "platform/fs/root_fs.h"

namespace {

// Parses and checks the options, then edits copies of the sections in memory and writes the
// changed ones back at the end. Image loads a section into g_sections on first use; ReadBlock
// points into that copy, and SaveBlock stores a block there and marks its section dirty. The
// h323set functions reach the same copies through kFiles. The named settings are applied in a
// fixed order, whatever their order on the command line, and the --block bytes come last, so they
// can overwrite the others.
constexpr char kUsage[] =
    "usage: eep_write --root DIR [options]\n"
    "Writes H.323 settings into the section files under DIR/data/eep before boot.\n"
    "  --root DIR               the handset's root folder (made when missing)\n"
    "  --call-server A[,A...]   call-server addresses (IPv4), list entries 0 up; the rest cleared\n"
    "  --call-server-port N     call-server RAS port (item 8)\n"
    "  --endpoint A             the handset's own address in the network profile (item 4)\n"
    "  --extension TEXT         the profile's extension, at most 13 characters (item 6)\n"
    "  --password-file FILE     the profile's password, the first line of FILE ('-' for\n"
    "                           standard input), at most 11 characters; stored enciphered\n"
    "                           with the board's device key (item 7)\n"
    "  --sig-enc 0|1            signalling encryption, parameter table 0 entry 0\n"
    "  --profile N              network profile 0 to 2 (default 0)\n"
    "  --wifi-ssid TEXT         the Wi-Fi profile's name and SSID (open, address by DHCP),\n"
    "                           at most 32 characters\n"
    "  --block ID:AT=HEX        bytes written into settings block ID (hex) from its byte AT,\n"
    "                           e.g. 0x0F01:1=06; may be given more than once\n"
    "  --help                   this text\n"
    "Exit status 0 when every setting was written, 1 on a bad option, 2 when the files\n"
    "could not be read or written.\n";

// The section images being edited, loaded on first use.
struct Sections {
  // Keyed by section number. std::map does not move its elements when others are added, so the
  // references from Image and the pointers from ReadBlock stay usable while further sections are
  // loaded.
  std::map<uint8_t, std::vector<uint8_t>> image;
  std::map<uint8_t, bool> dirty;
};
Sections g_sections;

// Whether a stored section can be kept as it is. The null check comes first because the other
// tests read through the pointer; the checksum runs last, once the stored length is known to equal
// the size it covers.
bool Valid(uint8_t s, const uint8_t* file) {
  const uint16_t size = eep::kSections[s].size;
  return file != nullptr && eep::HasMagic(file) && file[eep::kVersionAt] == eep::kSections[s].version &&
         eep::StoredLength(file) == size && eep::Checksum8(file, size) == file[eep::kChecksumAt];
}

// Returns the shared, editable copy of section s. A file that fails Valid is not repaired: the
// section starts from its defaults or, where FillDefaults returns false, from zeros with a fresh
// header.
std::vector<uint8_t>& Image(uint8_t s) {
  auto it = g_sections.image.find(s);
  if (it != g_sections.image.end()) return it->second;
  const uint16_t size = eep::kSections[s].size;
  std::vector<uint8_t> bytes(size, 0);
  const uint8_t* file = eep::FileSectionBackend().read(s);
  if (Valid(s, file)) {
    bytes.assign(file, file + size);
  } else if (!eep::FillDefaults(s, bytes.data())) {
    eep::PutHeader(bytes.data(), s);
  }
  return g_sections.image[s] = std::move(bytes);
}

// Finds a block inside its section's copy and sets *size. Bytes changed through the pointer change
// the image but mark nothing dirty, so callers edit a separate copy and pass it to SaveBlock. Null
// for an id LocateBlock refuses and for block 0.
uint8_t* ReadBlock(BlockName id, uint16_t* size) {
  uint16_t offset = 0;
  if (!eep::LocateBlock(id, &offset, size) || eep::BlockOf(id) == 0) return nullptr;
  return Image(eep::SectionOf(id)).data() + offset;
}

// Stores a whole block: data must hold as many bytes as the block has and must not overlap the
// image, since memcpy copies it. The file itself stays untouched until the end of main.
bool SaveBlock(BlockName id, uint8_t* data) {
  uint16_t size = 0;
  uint8_t* at = ReadBlock(id, &size);
  if (at == nullptr) return false;
  memcpy(at, data, size);
  // A Wi-Fi profile is sealed as the settings store's save seals it.
  if (id >= eep::kFirstProfileBlock && id <= eep::kLastProfileBlock) hfd_SealProfileBlock(at);
  g_sections.dirty[eep::SectionOf(id)] = true;
  return true;
}

const h323set::BlockAccess kFiles{&ReadBlock, &SaveBlock, nullptr};

bool ParseAddress(const std::string& text, uint32_t* out) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  *out = a.s_addr;
  return true;
}

// The digit test comes first because strtoul itself would take leading blanks and a sign, turning
// -1 into a huge number. errno shows a value too large for unsigned long.
bool ParseNumber(const std::string& text, unsigned long max, unsigned long* out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  *out = strtoul(text.c_str(), nullptr, 10);
  return errno == 0 && *out <= max;
}

// The first line of a file (or standard input), without its line end.
bool ReadSecret(const std::string& path, std::string* out) {
  const int fd = path == "-" ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[64];
  size_t n = 0;
  // A pipe may deliver the text in pieces, hence the loop. A line cut at 64 bytes is still longer
  // than the 11 characters main allows, so it is refused there.
  while (n < sizeof buf) {
    const ssize_t r = read(fd, buf + n, sizeof buf - n);
    if (r <= 0) break;
    n += static_cast<size_t>(r);
  }
  if (fd != 0) close(fd);
  size_t end = 0;
  while (end < n && buf[end] != '\n' && buf[end] != '\r') ++end;
  out->assign(buf, end);
  // Unlike a memset of a buffer that is not read again, this call is not optimised away.
  explicit_bzero(buf, sizeof buf);
  return true;
}

struct BlockBytes {
  BlockName id = 0;
  uint16_t at = 0;
  std::vector<uint8_t> bytes;
};

// "ID:AT=HEX": a block the catalogue names, bytes that stay inside it.
bool ParseBlockBytes(const std::string& text, BlockBytes* out) {
  const size_t colon = text.find(':'), eq = text.find('=');
  if (colon == std::string::npos || eq == std::string::npos || eq < colon) return false;
  const std::string id = text.substr(0, colon), at = text.substr(colon + 1, eq - colon - 1), hex = text.substr(eq + 1);
  char* end = nullptr;
  errno = 0;
  // The id is hex, with or without 0x, but the offset is decimal: 0x0F01:16=06ff gives id 0x0F01,
  // at 16 and the bytes 06 and FF.
  const unsigned long v = strtoul(id.c_str(), &end, 16);
  if (id.empty() || *end != 0 || errno != 0 || v > 0xFFFF) return false;
  unsigned long offset = 0;
  if (!ParseNumber(at, 0xFFFF, &offset)) return false;
  if (hex.empty() || hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return false;
  }
  out->id = static_cast<BlockName>(v);
  out->at = static_cast<uint16_t>(offset);
  out->bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    out->bytes.push_back(static_cast<uint8_t>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  // Checked here because main copies the bytes without a bounds test. In a block of 8 bytes,
  // offset 6 takes two bytes (6 + 2 <= 8) but not three.
  uint16_t block_at = 0, size = 0;
  // Block 0 stands for the whole section: its bytes past the header, which
  // is the store's own.
  return eep::LocateBlock(out->id, &block_at, &size) &&
         (eep::BlockOf(out->id) != 0 || out->at >= eep::kHeaderBytes) && out->at + out->bytes.size() <= size;
}

int Fail(int status, const char* what, const std::string& detail = "") {
  fprintf(stderr, "eep_write: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  std::vector<uint32_t> servers;
  bool have_servers = false, have_port = false, have_endpoint = false, have_ext = false, have_pw = false;
  bool have_sig = false;
  unsigned long port = 0, sig = 0, profile = 0;
  std::string wifi_ssid;
  uint32_t endpoint = 0;
  std::string extension, password;
  std::vector<BlockBytes> blocks;
  // No section file is opened in this loop, so a bad option ends the run before a setting is
  // changed. A repeated option keeps its last value, except --call-server and --block, which
  // collect.
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--help" || opt == "-h") {
      fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) return Fail(1, "missing value for", opt);
    const std::string value = argv[++i];
    if (opt == "--root") {
      root = value;
    } else if (opt == "--call-server") {
      have_servers = true;
      size_t start = 0;
      while (start <= value.size()) {
        const size_t comma = value.find(',', start);
        const std::string one = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        uint32_t a = 0;
        if (!ParseAddress(one, &a)) return Fail(1, "not an IPv4 address", one);
        servers.push_back(a);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      if (servers.size() > static_cast<size_t>(kH323CallServerCount)) return Fail(1, "more than 30 call servers");
    } else if (opt == "--call-server-port") {
      if (!ParseNumber(value, 65535, &port)) return Fail(1, "not a port", value);
      have_port = true;
    } else if (opt == "--endpoint") {
      if (!ParseAddress(value, &endpoint)) return Fail(1, "not an IPv4 address", value);
      have_endpoint = true;
    } else if (opt == "--extension") {
      if (value.size() > 13) return Fail(1, "extension longer than 13 characters");
      extension = value;
      have_ext = true;
    } else if (opt == "--password-file") {
      if (!ReadSecret(value, &password)) return Fail(1, "cannot read the password file", value);
      if (password.size() > 11) return Fail(1, "password longer than 11 characters");
      have_pw = true;
    } else if (opt == "--sig-enc") {
      if (!ParseNumber(value, 1, &sig)) return Fail(1, "--sig-enc takes 0 or 1");
      have_sig = true;
    } else if (opt == "--wifi-ssid") {
      if (value.empty() || value.size() > 32) return Fail(1, "the SSID takes 1 to 32 characters");
      wifi_ssid = value;
    } else if (opt == "--profile") {
      if (!ParseNumber(value, h323set::kProfileCount - 1, &profile)) return Fail(1, "--profile takes 0 to 2");
    } else if (opt == "--block") {
      BlockBytes b;
      if (!ParseBlockBytes(value, &b)) return Fail(1, "not a block's bytes (ID:AT=HEX within the block)", value);
      blocks.push_back(std::move(b));
    } else {
      return Fail(1, "unknown option", opt + " (see --help)");
    }
  }
  if (root.empty()) return Fail(1, "--root is needed (see --help)");
  std::string err;
  if (!plat::fs::SetRoot(root, &err)) return Fail(2, "cannot use the root folder", err);
  if (!plat::fs::MakeLayout(&err)) return Fail(2, "cannot prepare the root folder", err);
  eep::SectionOpenReport report{};
  eep::FileSectionBackend().open(&report);
  if (report.error_count > 0) {
    eep::FileSectionBackend().close();
    return Fail(2, "cannot open the section files", strerror(report.errors[0]));
  }
  const int p = static_cast<int>(profile);
  bool ok = true;
  if (have_servers) {
    // The list is one run of 30 addresses: entry i at bytes 4i to 4i+3.
    uint16_t size = 0;
    uint8_t* block = ReadBlock(h323set::kAdvSettingsBlock, &size);
    ok = block != nullptr;
    if (ok) {
      std::vector<uint8_t> copy(block, block + size);
      // Clearing the whole list first leaves no old entries behind a shorter one: two addresses
      // fill bytes 0 to 7, and bytes 8 to 119 stay 0.
      memset(&copy[h323set::kCallServerListAt], 0, 4 * kH323CallServerCount);
      for (size_t k = 0; k < servers.size(); ++k) memcpy(&copy[h323set::kCallServerListAt + 4 * k], &servers[k], 4);
      ok = SaveBlock(h323set::kAdvSettingsBlock, copy.data());
    }
  }
  if (ok && have_port) ok = h323set::WriteItem(kFiles, p, h323set::kItemCallServerPort, nullptr, 0,
                                               static_cast<uint16_t>(port)) == 0;
  if (ok && have_endpoint) ok = h323set::WriteItem(kFiles, p, h323set::kItemEndpointAddress, nullptr, endpoint, 0) == 0;
  if (ok && have_ext) {
    char field[h323set::kExtensionSize] = {};
    memcpy(field, extension.data(), extension.size());
    ok = h323set::WriteItem(kFiles, p, h323set::kItemExtension, field, 0, 0) == 0;
  }
  if (ok && have_pw) {
    char field[h323set::kPasswordSize] = {};
    memcpy(field, password.data(), password.size());
    // Wiped once the field holds it. The field is wiped before the result is tested, because the
    // failure branch returns.
    explicit_bzero(password.data(), password.size());
    ok = h323set::WriteItem(kFiles, p, h323set::kItemPassword, field, 0, 0) == 0;
    explicit_bzero(field, sizeof field);
    if (!ok) {
      // This return skips the closing loop, so settings already changed in memory are not written.
      eep::FileSectionBackend().close();
      return Fail(2, "cannot encipher the password (no device key)");
    }
  }
  if (ok && have_sig) {
    const char text[2] = {static_cast<char>('0' + sig), 0};
    ok = h323set::WriteParamStr(kFiles, h323set::kSigEncTable, h323set::kSigEncEntry, text);
  }
  if (ok && !wifi_ssid.empty()) {
    // The stored Wi-Fi profile: name at 12, SSID at 44, no security; its
    // network record (entry p of block 0x230B) takes the address by DHCP.
    uint16_t size = 0;
    uint8_t* block = ReadBlock(static_cast<BlockName>(h323set::kProfileBlock + p), &size);
    // 85 is where the last range cleared below ends (77 + 8), so the fixed offsets stay inside the
    // block.
    ok = block != nullptr && size >= 85;
    if (ok) {
      std::vector<uint8_t> copy(block, block + size);
      // The name's 32 bytes may be filled to the end; the SSID's 33 keep a zero after 32
      // characters.
      memset(&copy[12], 0, 32);
      memcpy(&copy[12], wifi_ssid.data(), wifi_ssid.size());
      memset(&copy[44], 0, 33);
      memcpy(&copy[44], wifi_ssid.data(), wifi_ssid.size());
      memset(&copy[77], 0, 8);
      copy[78] = 1;  // power save
      ok = SaveBlock(static_cast<BlockName>(h323set::kProfileBlock + p), copy.data());
    }
    uint8_t* net = ok ? ReadBlock(0x230B, &size) : nullptr;
    // A record has 376 bytes: profile 2 needs a block of at least 3 x 376 = 1128, and its two
    // bytes lie at 752 + 81 and 752 + 82.
    ok = net != nullptr && size >= 376 * (p + 1);
    if (ok) {
      std::vector<uint8_t> copy(net, net + size);
      copy[376 * static_cast<size_t>(p) + 81] = 0;
      copy[376 * static_cast<size_t>(p) + 82] = 1;
      ok = SaveBlock(0x230B, copy.data());
    }
  }
  // Applied in command-line order, so where two entries cover the same byte the later one stays.
  for (const BlockBytes& b : blocks) {
    if (!ok) break;
    if (eep::BlockOf(b.id) == 0) {
      // ReadBlock refuses block 0, so the bytes go straight into the image, at an offset from the
      // section's start, and the section is marked dirty here.
      std::vector<uint8_t>& image = Image(eep::SectionOf(b.id));
      memcpy(&image[b.at], b.bytes.data(), b.bytes.size());
      g_sections.dirty[eep::SectionOf(b.id)] = true;
      continue;
    }
    uint16_t size = 0;
    uint8_t* block = ReadBlock(b.id, &size);
    ok = block != nullptr;
    if (!ok) break;
    std::vector<uint8_t> copy(block, block + size);
    memcpy(&copy[b.at], b.bytes.data(), b.bytes.size());
    ok = SaveBlock(b.id, copy.data());
  }
  // Sections changed before a setting failed are still written below, while the status stays 2.
  int status = ok ? 0 : 2;
  for (auto& [s, image] : g_sections.image) {
    if (!g_sections.dirty[s]) continue;
    // Renewed after the edits, since the checksum covers them; with a stale one Valid would refuse
    // the section on the next run.
    eep::PutHeader(image.data(), s);
    if (const int e = eep::FileSectionBackend().replace(s, image.data())) {
      Fail(2, "cannot write the section file", std::string(eep::kSections[s].file) + ": " + strerror(e));
      status = 2;
    }
  }
  eep::FileSectionBackend().close();
  if (!ok) Fail(2, "a setting could not be stored");
  return status;
}
