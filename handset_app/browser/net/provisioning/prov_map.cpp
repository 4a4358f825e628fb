/*
 * Writes a parsed document into numbered settings keys such as phone:napdef..0.napid. ProvMapBytes
 * saves and clears the old settings, lets ProvMapSettings run the mapping functions over the tree,
 * and brings the old settings back when the status left in the shared context is a refusal. Where
 * a characteristic has an identifying parameter, Place claims an index by writing it, and the
 * value writers then fill in the leaves below that branch. The context points into the tree, so
 * the tree must outlive it.
 */
#include "handset_app/browser/net/provisioning/prov_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/net/provisioning/prov_code_pages.h"
#include "handset_app/browser/net/provisioning/prov_commit.h"
#include "handset_app/browser/net/provisioning/prov_objects.h"
#include "handset_app/browser/net/provisioning/prov_secrets.h"
#include "handset_app/browser/net/provisioning/prov_walk.h"

namespace {

constexpr char kBootUrl[] = "browser:boot.url";
// A characteristic's type and a parameter's name are compared in buffers
// of 20 and 50 bytes.
constexpr size_t kTypeRoom = 20;
constexpr size_t kNameRoom = 50;
// Placement values are compared up to this many characters.
constexpr size_t kPlacementCompare = 64;

int gLastResult = 0;

ProvMapHooks& Hooks() {
  static ProvMapHooks hooks;
  return hooks;
}

std::string Format(const char* format, int a, int b = 0, int c = 0) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// The terminator takes one byte of the room, so a type of 20 or more characters matches nothing.
bool TypeIs(const ProvNode& n, const char* type) {
  return n.characteristic && n.type.size() < kTypeRoom && n.type == type;
}
bool NameIs(const ProvNode& n, const char* name) {
  return !n.characteristic && n.name.size() < kNameRoom && n.name == name;
}

std::vector<const ProvNode*> Characteristics(const ProvNode& parent, const char* type) {
  std::vector<const ProvNode*> out;
  for (const ProvNode& c : parent.children) {
    if (TypeIs(c, type)) out.push_back(&c);
  }
  return out;
}

std::vector<const ProvNode*> Parms(const ProvNode& c, const char* name) {
  std::vector<const ProvNode*> out;
  for (const ProvNode& p : c.children) {
    if (NameIs(p, name)) out.push_back(&p);
  }
  return out;
}

// When a parameter is repeated the first one counts, even if it has no value and a later one does.
const ProvNode* FirstParm(const ProvNode& c, const char* name) {
  for (const ProvNode& p : c.children) {
    if (NameIs(p, name)) return &p;
  }
  return nullptr;
}

// Compares whole entries of a list separated by single spaces: with the list "A AB", the value
// "AB" matches and "B" does not.
bool OneOf(const char* texts, const std::string& value) {
  const char* p = texts;
  while (*p != '\0') {
    const char* end = std::strchr(p, ' ');
    size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (value.size() == n && value.compare(0, n, p, n) == 0) return true;
    p += n;
    if (*p == ' ') ++p;
  }
  return false;
}

// Keeps the value a key already has: a second write reports kProvPresent and changes nothing.
int WriteCreateOnly(const std::string& key, const std::string& value) {
  if (ProvObjectExists(key)) return kProvPresent;
  return ProvObjectWrite(key, value);
}

// The single writer's value rules, then the create-only write.
int WriteValue(ProvMapContext* ctx, const char* parameter, const std::string& value, const std::string& key,
               bool rules) {
  // The check sees the value as the document gave it, before a rule or the sealing changes it.
  if (ProvValidate(parameter, value) != 0) return kProvRefused;
  std::string stored = value;
  if (rules) {
    const std::string p = parameter;
    if (p == "SOC") {
      // For the key phone:napdef..1.validity..2.soc the prefix is "phone:napdef..1.", and the
      // value is compared with the soc of validity 0, 1 and 2 under it. A repeat is not stored
      // again.
      size_t at = key.find("validity..");
      const std::string napdef = key.substr(0, at);
      for (int i = 0; at != std::string::npos && i < 3; ++i) {
        std::string old;
        if (ProvObjectRead(napdef + Format("validity..%d.soc", i), &old) == 0 && old == value) return kProvPresent;
      }
    } else if (p == "PROVURL") {
      // The boot URL is set only if none exists and the origin allows it, even when the bootstrap
      // URL itself is then reported as present.
      if (ctx->origin != ProvOrigin::kOther && !ProvObjectExists(kBootUrl)) ProvObjectWrite(kBootUrl, value);
      // Once bootstrap 0 has a URL, a further PROVURL counts as present, and MapBootstraps then
      // skips the rest of that characteristic.
      if (ProvObjectExists("browser:bootstrap..0.url")) return kProvPresent;
    } else if (p == "PXADDR") {
      size_t dots = 0;
      for (char c : value) dots += c == '.' ? 1 : 0;
      if (dots != 3) return kProvRefused;
    } else if (p == "VALIDUNTIL") {
      // The document gives a duration and the settings keep an end time: at clock 1000, "3600" is
      // stored as "4600". With a clock of 0 there is nothing to add to, so the duration is kept as
      // it came.
      uint32_t now = browser_DevOps().DevCurrentTimeSeconds();
      if (now != 0) {
        unsigned long long seconds = std::strtoull(value.c_str(), nullptr, 10);
        stored = std::to_string(static_cast<unsigned long long>(now) + seconds);
      }
    }
  }
  // Sealing comes last so that it covers the final text. An empty result is taken as a failure,
  // and refusing here keeps the plain secret from being stored by this writer.
  if (ProvSecretName(key)) {
    stored = ProvSecretSeal(key, stored);
    if (stored.empty()) return kProvRefused;
  }
  return WriteCreateOnly(key, stored);
}

int WriteSingle(ProvMapContext* ctx, const ProvNode& c, const char* parameter, const std::string& key) {
  const ProvNode* p = FirstParm(c, parameter);
  if (p == nullptr) return kProvAbsent;
  if (!p->hasValue) return kProvNoValue;
  return WriteValue(ctx, parameter, p->value, key, true);
}

// A flag is carried by the parameter's presence: present without a value stores "t", absent stores
// "f", and one with a value stores nothing.
int WriteFlag(const ProvNode& c, const char* parameter, const std::string& key) {
  const ProvNode* p = FirstParm(c, parameter);
  if (p != nullptr && p->hasValue) return kProvFlagValue;
  return WriteCreateOnly(key, p != nullptr ? "t" : "f");
}

// Fills free indexes from 0 to max inclusive, so max 2 allows three entries. If the first of two
// values is refused, the second still takes index 0, because next moves on only after a write. The
// answer is 0 once one value was written, else the last failure.
int WriteList(ProvMapContext* ctx, const ProvNode& c, const char* parameter, const std::string& branch, int max) {
  std::vector<const ProvNode*> occurrences = Parms(c, parameter);
  if (occurrences.empty()) return kProvAbsent;
  int result = kProvAbsent, next = 0;
  bool written = false, first = true;
  for (const ProvNode* p : occurrences) {
    int index = -1;
    for (int i = next; i <= max && index < 0; ++i) {
      if (!ProvObjectExists(KeyAppendIndex(branch, i))) index = i;
    }
    if (index < 0) break;
    if (!p->hasValue) result = kProvNoValue;
    else result = WriteValue(ctx, parameter, p->value, KeyAppendIndex(branch, index), first);
    first = false;
    if (result == 0) {
      written = true;
      next = index + 1;
    }
  }
  return written ? 0 : result;
}

// Places a characteristic by its key parameter: the branch of the index
// taken, or the index that already holds the value (kProvPresent).
int Place(ProvMapContext* ctx, const ProvNode& c, const std::string& branch, int max, const char* parameter,
          const char* leaf, int start, std::string* placed, int* index) {
  const ProvNode* p = FirstParm(c, parameter);
  if (p == nullptr) return kProvRefused;
  if (!p->hasValue) return kProvNoValue;
  const std::string value = p->value.substr(0, kPlacementCompare);
  // Indexes from 0 are searched for the same value even when start is higher, so that a repeat is
  // found wherever it sits. Values that agree in their first 64 characters count as the same.
  for (int i = 0; i <= max; ++i) {
    std::string old;
    if (ProvObjectRead(KeyAppendIndexDot(branch, i) + leaf, &old) == 0 && old.substr(0, kPlacementCompare) == value) {
      if (index != nullptr) *index = i;
      return kProvPresent;
    }
  }
  int free = -1;
  for (int i = start; i <= max && free < 0; ++i) {
    if (!ProvObjectExists(KeyAppendIndexDot(branch, i) + leaf)) free = i;
  }
  if (free < 0) return kProvFull;
  if (ProvValidate(parameter, p->value) != 0) return kProvRefused;
  const std::string b = KeyAppendIndexDot(branch, free);
  // Writing the leaf is what claims the index, so a caller that gives up later must delete it
  // again.
  int status = ProvObjectWrite(b + leaf, p->value);
  if (status != 0) return status;
  *placed = b;
  if (index != nullptr) *index = free;
  return 0;
}

// A refused or missing value leaves only its own key unset and does not affect the status.
void Singles(ProvMapContext* ctx, const ProvNode& c, const std::string& branch,
             std::initializer_list<std::pair<const char*, const char*>> rows) {
  for (const auto& row : rows) WriteSingle(ctx, c, row.first, branch + row.second);
}

void MapPorts(ProvMapContext* ctx, const ProvNode& c, const std::string& branch) {
  for (const ProvNode* port : Characteristics(c, "PORT")) {
    std::string pb;
    int r = Place(ctx, *port, branch + "port", 3, "PORTNBR", "portnbr", 0, &pb, nullptr);
    if (r == kProvFull) break;
    if (r != 0) continue;
    WriteList(ctx, *port, "SERVICE", pb + "service", 3);
  }
}

// Declared ahead because a proxy's TO-NAPID maps the access point it names on the spot.
int MapNapDefById(ProvMapContext* ctx, const std::string& napid);

// Links a physical proxy to its access points, mapping each named NAPDEF first. A link is stored
// only if that mapping succeeded or the access point was there already, so several proxies can
// share one. One stored link outweighs the refusal of others.
void MapToNapId(ProvMapContext* ctx, const ProvNode& physical, const std::string& branch) {
  std::vector<const ProvNode*> ids = Parms(physical, "TO-NAPID");
  if (ids.empty()) {
    ctx->status = kProvStatusRefused;
    return;
  }
  bool stored = false, full = false, first = true;
  int next = 0;
  for (const ProvNode* id : ids) {
    int index = -1;
    for (int i = next; i <= 3 && index < 0; ++i) {
      if (!ProvObjectExists(KeyAppendIndex(branch + "to-napid", i))) index = i;
    }
    if (index < 0) break;
    if (!id->hasValue) continue;
    if (id->value != "INTERNET") {
      int r = MapNapDefById(ctx, id->value);
      if (r == kProvFull) {
        full = true;
        break;
      }
      if (r != 0 && r != kProvPresent) {
        ctx->status = kProvStatusRefused;
        continue;
      }
    }
    if (WriteValue(ctx, "TO-NAPID", id->value, KeyAppendIndex(branch + "to-napid", index), first) == 0) {
      stored = true;
      next = index + 1;
    }
    first = false;
  }
  // A full access point table does not count against the proxy, even if no link could be stored.
  if (stored || full) ctx->status = kProvStatusOk;
}

void MapPxPhysical(ProvMapContext* ctx, const ProvNode& logical, const std::string& branch) {
  bool stored = false;
  for (const ProvNode* physical : Characteristics(logical, "PXPHYSICAL")) {
    std::string pb;
    int r = Place(ctx, *physical, branch + "pxphysical", 4, "PHYSICAL-PROXY-ID", "physical-proxy-id", 0, &pb, nullptr);
    if (r == kProvFull) break;
    if (r == kProvRefused) ctx->status = kProvStatusRefused;
    if (r != 0) continue;
    // Reset so that the test after MapToNapId sees the verdict on this proxy and not one left by
    // an earlier sibling.
    ctx->status = kProvStatusOk;
    MapToNapId(ctx, *physical, pb);
    if (ctx->status != kProvStatusOk) {
      // A refusal means MapToNapId stored no link, so the key leaf is all this proxy has written;
      // deleting it frees the index for the next one.
      ProvObjectDelete(pb + "physical-proxy-id");
      ProvObjectsCommit();
      continue;
    }
    WriteList(ctx, *physical, "DOMAIN", pb + "domain", 3);
    Singles(ctx, *physical, pb,
            {{"PXADDR", "pxaddr"}, {"PXADDRTYPE", "pxaddrtype"}, {"PXADDR-FQDN", "pxaddr-fqdn"},
             {"WSP-VERSION", "wsp-version"}, {"PUSHENABLED", "pushenabled"}, {"PULLENABLED", "pullenabled"}});
    MapPorts(ctx, *physical, pb);
    stored = true;
  }
  // One usable physical proxy is enough; refusals of its siblings are forgotten.
  if (stored) ctx->status = kProvStatusOk;
}

void MapPxLogical(ProvMapContext* ctx) {
  std::vector<const ProvNode*> proxies = Characteristics(*ctx->document, "PXLOGICAL");
  if (proxies.empty()) {
    // Not final: MapNapDefs raises the status again if it can map an access point.
    ctx->status = kProvStatusNoProxy;
    return;
  }
  bool stored = false;
  for (const ProvNode* logical : proxies) {
    std::string lb;
    int r = Place(ctx, *logical, "browser:pxlogical", 9, "PROXY-ID", "proxy-id", 0, &lb, nullptr);
    if (r == kProvFull) break;
    if (r == kProvRefused) ctx->status = kProvStatusRefused;
    if (r != 0) continue;
    ctx->status = kProvStatusOk;
    MapPxPhysical(ctx, *logical, lb);
    if (ctx->status != kProvStatusOk) {
      ProvObjectDelete(lb + "proxy-id");
      ProvObjectsCommit();
      continue;
    }
    Singles(ctx, *logical, lb,
            {{"PROXY-PW", "proxy-pw"}, {"PPGAUTH-TYPE", "ppgauth-type"}, {"PROXY-PROVIDER-ID", "proxy-provider-id"},
             {"NAME", "name"}, {"STARTPAGE", "startpage"}, {"BASAUTH-ID", "basauth-id"}, {"BASAUTH-PW", "basauth-pw"},
             {"WSP-VERSION", "wsp-version"}, {"PUSHENABLED", "pushenabled"}, {"PULLENABLED", "pullenabled"}});
    WriteFlag(*logical, "TRUST", lb + "trust");
    WriteFlag(*logical, "MASTER", lb + "master");
    WriteList(ctx, *logical, "DOMAIN", lb + "domain", 3);
    int read = 0;
    for (const ProvNode* info : Characteristics(*logical, "PXAUTHINFO")) {
      // Counts the entries looked at, placed or not, so a fourth is not tried even if one of the
      // first three failed.
      if (read++ == 3) break;
      std::string ab;
      if (Place(ctx, *info, lb + "pxauthinfo", 2, "PXAUTH-TYPE", "pxauth-type", 0, &ab, nullptr) != 0) continue;
      Singles(ctx, *info, ab, {{"PXAUTH-ID", "pxauth-id"}, {"PXAUTH-PW", "pxauth-pw"}});
    }
    MapPorts(ctx, *logical, lb);
    stored = true;
  }
  if (stored) ctx->status = kProvStatusOk;
}

const ProvNode* FindNapDef(const ProvMapContext* ctx, const std::string& napid) {
  for (const ProvNode* n : Characteristics(*ctx->document, "NAPDEF")) {
    const ProvNode* id = FirstParm(*n, "NAPID");
    if (id != nullptr && id->hasValue && id->value == napid) return n;
  }
  return nullptr;
}

int MapNapDefById(ProvMapContext* ctx, const std::string& napid) {
  const ProvNode* napdef = FindNapDef(ctx, napid);
  // MapToNapId treats this as a refusal, so a proxy may not name an access point its document
  // lacks.
  if (napdef == nullptr) return kProvAbsent;
  // "INTERNET" names any internet access point, never a NAPDEF.
  if (napid == "INTERNET") BrowserAssertFailed(kProvModule, 20, "napid != \"INTERNET\"");
  std::string nb;
  int index = 0;
  int r = Place(ctx, *napdef, "phone:napdef", 9, "NAPID", "napid", 0, &nb, &index);
  if (r != 0) return r;
  int bearers = WriteList(ctx, *napdef, "BEARER", nb + "bearer", 2);
  // An access point needs at least one accepted BEARER; without one its index is given back before
  // other leaves are written.
  if (bearers != 0) {
    ProvObjectDelete(nb + "napid");
    ProvObjectsCommit();
    return bearers;
  }
  Singles(ctx, *napdef, nb,
          {{"NAME", "name"},
           {"NAP-ADDRESS", "nap-address"},
           {"NAP-ADDRTYPE", "nap-addrtype"},
           {"CALLTYPE", "calltype"},
           {"LOCAL-ADDR", "local-addr"},
           {"LOCAL-ADDRTYPE", "local-addrtype"},
           {"LINKSPEED", "linkspeed"},
           {"DNLINKSPEED", "dnlinkspeed"},
           {"LINGER", "linger"},
           {"DELIVERY-ERR-SDU", "delivery-err-sdu"},
           {"DELIVERY-ORDER", "delivery-order"},
           {"TRAFFIC-CLASS", "traffic-class"},
           {"MAX-SDU-SIZE", "max-sdu-size"},
           {"MAX-BITRATE-UPLINK", "max-bitrate-rozede"},
           {"MAX-BITRATE-DNLINK", "max-bitrate-dnlink"},
           {"RESIDUAL-BER", "residual-ber"},
           {"SDU-ERROR-RATIO", "sdu-error-ratio"},
           {"TRAFFIC-HANDL-PRIO", "traffic-handl-prio"},
           {"TRANSFER-DELAY", "transfer-delay"},
           {"GUARANTEED-BITRATE-UPLINK", "guaranteed-bitrate-rozede"},
           {"GUARANTEED-BITRATE-DNLINK", "guaranteed-bitrate-dnlink"}});
  WriteFlag(*napdef, "INTERNET", nb + "internet");
  WriteList(ctx, *napdef, "DNS-ADDR", nb + "dns-addr", 2);
  int position = 0;
  for (const ProvNode* info : Characteristics(*napdef, "NAPAUTHINFO")) {
    if (position == 3) break;
    std::string ab;
    // position moves on even when placing fails, so the second entry is tried from index 1
    // although index 0 may still be free.
    if (Place(ctx, *info, nb + "napauthinfo", 2, "AUTHTYPE", "authtype", position++, &ab, nullptr) != 0) continue;
    Singles(ctx, *info, ab, {{"AUTHNAME", "authname"}, {"AUTHSECRET", "authsecret"}});
  }
  int v = 0;
  for (const ProvNode* validity : Characteristics(*napdef, "VALIDITY")) {
    if (v == 9) break;
    // VALIDITY has no identifying parameter, so entries are numbered in document order; index is
    // the one Place reported for this access point.
    const std::string vb = Format("phone:napdef..%d.validity..%d.", index, v++);
    Singles(ctx, *validity, vb,
            {{"COUNTRY", "country"}, {"NETWORK", "network"}, {"SID", "sid"}, {"SOC", "soc"}, {"VALIDUNTIL", "validuntil"}});
  }
  ProvObjectsCommit();
  return 0;
}

// Maps the access points that no proxy has pulled in yet. A NAPDEF without a NAPID value ends the
// walk, but those mapped before it still count.
int MapNapDefs(ProvMapContext* ctx) {
  int result = 0, walked = 0;
  bool mapped = false;
  for (const ProvNode* napdef : Characteristics(*ctx->document, "NAPDEF")) {
    if (walked++ == 10) break;
    const ProvNode* id = FirstParm(*napdef, "NAPID");
    if (id == nullptr || !id->hasValue) {
      result = kProvRefused;
      break;
    }
    bool known = false;
    for (int i = 0; i < 3 && !known; ++i) {
      std::string old;
      known = ProvObjectRead(Format("phone:napdef..%d.napid", i), &old) == 0 && old == id->value;
    }
    if (known) continue;
    result = MapNapDefById(ctx, id->value);
    if (result == 0) mapped = true;
  }
  // Lets a document with access points and no usable proxy through.
  if (mapped) ctx->status = kProvStatusOk;
  return result;
}

int MapApplications(ProvMapContext* ctx) {
  std::vector<const ProvNode*> apps = Characteristics(*ctx->document, "APPLICATION");
  if (apps.empty()) return kProvRefused;
  int result = 0;
  for (const ProvNode* app : apps) {
    std::string ab;
    int index = 0;
    result = Place(ctx, *app, "phone:application", 3, "APPID", "appid", 0, &ab, &index);
    if (result == kProvFull) break;
    if (result != 0) continue;
    // Not the last word: MapPxLogical runs next and sets kProvStatusNoProxy if there is no proxy,
    // a status that ProvMapBytes does not undo.
    ctx->status = kProvStatusOk;
    Singles(ctx, *app, ab,
            {{"PROVIDER-ID", "provider-id"}, {"NAME", "name"}, {"AACCEPT", "aaccept"}, {"APROTOCOL", "aprotocol"}});
    WriteList(ctx, *app, "ADDR", ab + "addr", 2);
    WriteList(ctx, *app, "TO-PROXY", ab + "to-proxy", 9);
    WriteList(ctx, *app, "TO-NAPID", ab + "to-napid", 3);
    int position = 0;
    for (const ProvNode* addr : Characteristics(*app, "APPADDR")) {
      if (position == 3) break;
      std::string pb;
      if (Place(ctx, *addr, ab + "appaddr", 2, "ADDR", "addr", position++, &pb, nullptr) != 0) continue;
      WriteSingle(ctx, *addr, "ADDRTYPE", pb + "addrtype");
      MapPorts(ctx, *addr, pb);
    }
    int k = 0;
    for (const ProvNode* auth : Characteristics(*app, "APPAUTH")) {
      if (k == 3) break;
      Singles(ctx, *auth, Format("phone:application..%d.appauth..%d.", index, k++),
              {{"AAUTHLEVEL", "aauthlevel"}, {"AAUTHTYPE", "aauthtype"}, {"AAUTHNAME", "aauthname"},
               {"AAUTHSECRET", "aauthsecret"}, {"AAUTHDATA", "aauthdata"}});
    }
    k = 0;
    for (const ProvNode* res : Characteristics(*app, "RESOURCE")) {
      if (k == 14) break;
      Singles(ctx, *res, Format("phone:application..%d.resource..%d.", index, k++),
              {{"URI", "uri"}, {"NAME", "name"}, {"AACCEPT", "aaccept"}, {"AAUTHTYPE", "aauthtype"},
               {"AAUTHNAME", "aauthname"}, {"AAUTHSECRET", "aauthsecret"}, {"AAUTHDATA", "aauthdata"},
               {"STARTPAGE", "startpage"}});
    }
    ProvObjectsCommit();
  }
  return result;
}

void MapBootstraps(ProvMapContext* ctx) {
  int i = 0;
  for (const ProvNode* boot : Characteristics(*ctx->document, "BOOTSTRAP")) {
    if (i == 9) break;
    const std::string b = Format("browser:bootstrap..%d.", i++);
    if (WriteSingle(ctx, *boot, "PROVURL", b + "url") == kProvPresent) continue;
    Singles(ctx, *boot, b, {{"NAME", "name"}, {"COUNTRY", "country"}, {"CONTEXT-ALLOW", "context-allow"}});
    WriteList(ctx, *boot, "NETWORK", b + "network", 8);
    WriteList(ctx, *boot, "PROXY-ID", b + "proxy-id", 9);
  }
}

void MapClientIdentity(ProvMapContext* ctx) {
  std::vector<const ProvNode*> ids = Characteristics(*ctx->document, "CLIENTIDENTITY");
  if (!ids.empty()) WriteSingle(ctx, *ids[0], "CLIENT-ID", "phone:client-id");
}

bool StartsWith(const std::string& s, const char* head) { return s.compare(0, std::strlen(head), head) == 0; }

// Names a vendor configuration may not set: credentials, root
// certificates, the network PIN, the certificate-name switches and the
// trusted domain.
bool VendorNameRefused(const std::string& name) {
  // The prefix is cut so that a device name is refused with and without "phone:"; a name without a
  // known prefix would otherwise reach DevWriteObject.
  const std::string device = StartsWith(name, "phone:") ? name.substr(6) : name;
  return StartsWith(name, "auth:") || StartsWith(device, "tls.x509.rootcert..") || device == "prov.network.pin" ||
         name == "browser:disable.certnames.lenient" || name == "browser:disable.certnames.match" ||
         name == "browser:domain.trusted";
}

void MapVendorConfig(ProvMapContext* ctx) {
  for (const ProvNode* vendor : Characteristics(*ctx->document, "VENDORCONFIG")) {
    bool on = false;
    for (const ProvNode& p : vendor->children) {
      if (p.characteristic) continue;
      // Parameters ahead of the first NAME are ignored.
      if (!on && !NameIs(p, "NAME")) continue;
      on = true;
      if (!p.hasValue || p.name.empty()) continue;
      if (VendorNameRefused(p.name) || (p.name == kBootUrl && ctx->origin == ProvOrigin::kOther)) {
        browser_DevOps().DevDebugLog(("wprov vendor name skipped: " + p.name + "\n").c_str());
        continue;
      }
      if (StartsWith(p.name, "phone:") || StartsWith(p.name, "browser:") || StartsWith(p.name, "mark:") ||
          StartsWith(p.name, "ui:")) {
        // Written without the create-only test, so a key set earlier in the mapping does not stop
        // it.
        ProvObjectWrite(p.name, p.value);
      } else {
        // The length counts the terminator: a value of three characters is passed as 4.
        browser_DevOps().DevWriteObject(p.name.c_str(), p.value.c_str(), static_cast<int32_t>(p.value.size() + 1), 0);
      }
    }
  }
}

void MapAccess(ProvMapContext* ctx) {
  int a = 0;
  for (const ProvNode* access : Characteristics(*ctx->document, "ACCESS")) {
    if (a == 9) break;
    int rule = -1, appid = 0, port = 0, domain = 0, napid = 0, proxy = 0;
    for (const ProvNode& p : access->children) {
      if (p.characteristic) continue;
      if (NameIs(p, "RULE")) {
        ++rule;
        // These three are numbered within a rule, so the first DOMAIN after the second RULE of
        // access 0 goes to browser:access..0.rule..1.domain..0. TO-NAPID and TO-PROXY are numbered
        // across the whole access and keep counting.
        appid = port = domain = 0;
        continue;
      }
      // Nothing counts before the first RULE, not even TO-NAPID or TO-PROXY, and from the tenth
      // rule on the rest is ignored.
      if (rule < 0 || rule > 8 || !p.hasValue) continue;
      // Counters stop at the bounds the backup passes walk.
      if (NameIs(p, "APPID") && appid < 4) {
        WriteCreateOnly(Format("browser:access..%d.rule..%d.appid..%d", a, rule, appid++), p.value);
      } else if (NameIs(p, "PORTNBR") && port < 4) {
        WriteCreateOnly(Format("browser:access..%d.rule..%d.portnbr..%d", a, rule, port++), p.value);
      } else if (NameIs(p, "DOMAIN") && domain < 4) {
        WriteCreateOnly(Format("browser:access..%d.rule..%d.domain..%d", a, rule, domain++), p.value);
      } else if (NameIs(p, "TO-NAPID") && napid < 10) {
        WriteCreateOnly(Format("browser:access..%d.to-napid..%d", a, napid++), p.value);
      } else if (NameIs(p, "TO-PROXY") && proxy < 11) {
        WriteCreateOnly(Format("browser:access..%d.to-proxy..%d", a, proxy++), p.value);
      }
    }
    ++a;
  }
}

void Walk(ProvWalkContext* walk, int mode) {
  walk->saveRestore = mode;
  ProvSaveRestore(walk, 1);
}

}  // namespace

void ProvInstallMapHooks(const ProvMapHooks& hooks) { Hooks() = hooks; }

// The first table entry for the parameter decides; a parameter that is not in the table is
// accepted whatever its value.
int ProvValidate(const std::string& parameter, const std::string& value) {
  for (const ProvValueCheck& check : kProvValueChecks) {
    if (parameter != check.name) continue;
    switch (check.kind) {
      case kProvCheckNone:
        return 0;
      case kProvCheckMax:
        return value.size() <= check.limit ? 0 : -1;
      case kProvCheckAddress:
        if (value.empty() || value.size() > check.limit) return -1;
        for (char c : value) {
          if (c >= 'a' && c <= 'z') return -1;
        }
        return 0;
      case kProvCheckZero:
        return std::atol(value.c_str()) == 0 ? 0 : -1;
      case kProvCheckOneOf:
        return OneOf(check.texts, value) ? 0 : -1;
    }
  }
  return 0;
}

// The first three steps run in any case and settle the status between them. MapNapDefs must follow
// MapPxLogical: in the other order a document with access points alone would end as
// kProvStatusNoProxy. Without kProvStatusOk the bootstrap, identity, vendor and access settings
// are not written.
void ProvMapSettings(ProvMapContext* ctx) {
  MapApplications(ctx);
  MapPxLogical(ctx);
  MapNapDefs(ctx);
  if (ctx->status != kProvStatusOk) return;
  MapBootstraps(ctx);
  if (ctx->status == kProvStatusOk) MapClientIdentity(ctx);
  if (ctx->status == kProvStatusOk) MapVendorConfig(ctx);
  if (ctx->status == kProvStatusOk) MapAccess(ctx);
}

int ProxyIsProvisionedInSettings() {
  // Index 0 is enough, since Place hands out the lowest free index of both branches first.
  return ProvObjectExists("browser:pxlogical..0.proxy-id") || ProvObjectExists("phone:napdef..0.napid") ? 1 : 0;
}

int ProvMapBytes(const uint8_t* data, size_t length, ProvOrigin origin) {
  // Paired with BootstrapEnd below, which is reached for an unreadable document too.
  Hooks().BootstrapBegin();
  ProvNode root;
  int result = -1;
  // Parsed before the settings are touched, so an unreadable document changes none of them and
  // gives -1.
  if (ProvDocumentRead(data, length, &root)) {
    // Asked once and kept, so that the wait is ended exactly when it was started, whatever the
    // mapping changes meanwhile.
    const bool waiting = Hooks().InWaitingContext();
    if (waiting) browser_DevOps().DevStartWait(3);
    // Back up first, then clear what the backup did not hold, so that a
    // refused document can be undone whole.
    ProvWalkContext walk;
    Walk(&walk, kWprovSave);
    Walk(&walk, kWprovClear);
    ProvObjectsCommit();
    ProvMapContext ctx;
    ctx.document = &root;
    ctx.origin = origin;
    ProvMapSettings(&ctx);
    // kProvStatusNoProxy keeps what was written, for instance applications.
    if (ctx.status != kProvStatusOk && ctx.status != kProvStatusNoProxy) {
      // Clearing comes before restoring, so that keys the refused document added do not stay
      // beside the old ones.
      Walk(&walk, kWprovClear);
      Walk(&walk, kWprovRestore);
    }
    // The backup is dropped in both cases, and only after a needed restore has run.
    Walk(&walk, kWprovDiscard);
    ProvObjectsCommit();
    ProvStoreCommit("browser:");
    if (waiting) browser_DevOps().DevEndWait();
    if (ctx.status == kProvStatusOk) {
      for (int i = 1; i <= 9; ++i) ProvTemporaryDelete("tmp:rozede" + std::to_string(i));
    }
    result = ctx.status;
  }
  gLastResult = result;
  Hooks().BootstrapEnd(ProxyIsProvisionedInSettings());
  return result;
}

int ProvMapDocument(HZN32MID document, ProvOrigin origin) {
  if (document == kNoMID) return ProvMapBytes(nullptr, 0, origin);
  const uint8_t* data = static_cast<const uint8_t*>(HZN32LockMID(document));
  // The lock is held through the mapping because data points into the handle's memory.
  int result = ProvMapBytes(data, HZN32GetMIDSize(document), origin);
  HZN32UnlockMID(document);
  return result;
}

int ProvLastMapResult() { return gLastResult; }

void ProvisioningCallsInstall() {
  // Starts from the installed table and puts it back changed, so that its other entries are kept.
  BrowserNeighbours n = browser_Neighbours();
  n.ProvApplyDocument = [](HZN32MID body) { return ProvMapDocument(body, ProvOrigin::kBootUrl); };
  // The provisioning page's PIN: 0 when the stored document was accepted.
  n.ProvCommitDocument = [](const char* pin) { return ProvCommitDocument(pin) == 1 ? 0 : -1; };
  n.ProvFinish = ProvClearDocument;
  n.ProvDocumentArrived = [](HZN32MID body, const char* pin) {
    if (body == kNoMID) return ProvDocumentArrived(nullptr, 0, pin);
    return ProvDocumentArrived(static_cast<const uint8_t*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body), pin);
  };
  browser_InstallNeighbours(n);
}
