/*
 * Turns a link or form target into a request stored in a kit action. GoRequestBuild drives the
 * rest: GoUrlResolve makes the href absolute and GoUrlEscape bounds and escapes it, RefererFor
 * decides what may be told about the current page, and AuthReuse carries credentials over to an
 * address in the same directory. TaskPrepareGo wraps this for a navigation and copies the finished
 * request into the state's history entry. Texts, bodies and header lists are counted handles, so a
 * handle kept in a second place needs a use of its own.
 */
#include "handset_app/browser/nav/go_request.h"

#include <cctype>
#include <cstring>
#include <string>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/wml/binding.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "platform/browserkit/url_resolve.h"

namespace {

bool StartsNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return text.size() >= n && StrNCaseDiffer(text.c_str(), prefix, n) == 0;
}

bool IsTelOrMail(const std::string& url) { return StartsNoCase(url, "tel:") || StartsNoCase(url, "mailto:"); }

HZN32MID NewText(const std::string& text) { return MemNewStringMID(text.c_str()); }

bool HoldsDeck(HZN32MID iMID) { return iMID != kNoMID && WI(iMID)->activation.currentDocumentMID; }

// A "proxys:" URL in its "https:" form.
std::string SecureForm(std::string url) {
  if (StartsNoCase(url, "proxys:")) url.replace(0, 5, "http");
  return url;
}

std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// Copying a request descriptor copies its three handles without counting them. A copy that is to
// be kept needs this call, or the first owner to let go would take the texts from the other.
void RequestUse(const KitRequestDesc& r) {
  HZN32MemIncUseCount(r.url.get());
  HZN32MemIncUseCount(r.postData.get());
  HZN32MemIncUseCount(r.headers.get());
}

}  // namespace

// Gives 0 for equal and 1 for different, with no ordering. It stops at a terminator common to both
// texts, so n may exceed their length.
int StrNCaseDiffer(const char* text, const char* other, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = static_cast<unsigned char>(text[i]);
    unsigned char b = static_cast<unsigned char>(other[i]);
    if (std::tolower(a) != std::tolower(b)) return 1;
    if (a == 0) return 0;
  }
  return 0;
}

// A built-in address's scheme is case-insensitive: it goes on in lower
// case, as the service table spells it.
static void LowerScheme(std::string* url) {
  if (!browser_Neighbours().UrlIsBuiltInScheme(url->c_str())) return;
  const size_t colon = url->find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>((*url)[0]))) return;
  // The scheme is checked in full before a letter is changed, so a colon further on in some other
  // text does not cause half of it to be folded.
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>((*url)[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return;
  }
  for (size_t i = 0; i < colon; ++i) (*url)[i] = static_cast<char>(std::tolower(static_cast<unsigned char>((*url)[i])));
}

// Rewrites the text inside its own block and never reallocates, so other holders of the handle see
// the folded address too.
void GoUrlNormalise(HZN32MID url) {
  if (url == kNoMID) return;
  const std::string text = HandleText(url);
  const long n = UrlNormaliseCase(text.c_str(), nullptr, 0);
  // A negative length means the text did not parse. A different length could not be written back
  // over the old bytes, so such text is left as it was.
  if (n < 0 || static_cast<size_t>(n) != text.size()) return;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  if (UrlNormaliseCase(text.c_str(), out.data(), out.size()) != n || out.compare(0, text.size(), text) == 0) return;
  // Only the characters are copied; the terminator already in the block stays in place.
  std::memcpy(HZN32GetMIDData(url), out.data(), text.size());
}

// Works in a fixed order: cut the fragment, trim and escape, resolve against the page, fold the
// scheme, normalise, then append the query. The result and the fragment each carry a use that the
// caller must give back.
HZN32MID GoUrlResolve(HZN32MID iMID, HZN32MID href, HZN32MID* fragment, const char* query) {
  std::string text = HandleText(href);
  HZN32MemDecUseCount(href);
  if (fragment != nullptr) *fragment = kNoMID;
  // In a telephone or mail address '#' is part of the address, so "tel:*21#" keeps its last
  // character.
  if (!IsTelOrMail(text)) {
    size_t hash = text.find('#');
    if (hash != std::string::npos) {
      if (fragment != nullptr) *fragment = NewText(text.substr(hash + 1));
      text.resize(hash);
    }
  }
  // Bytes a URL may not carry are escaped first, so that they resolve.
  std::string url;
  // Trimming comes first, or blanks around the href would turn into "%20". kBadUrl ends in a line
  // feed, which escaping would write as "%0A", so no escaped href can be mistaken for it.
  if (!GoUrlEscape(Trim(text), &url)) url = kBadUrl;
  text = url;
  if (url != kBadUrl && HoldsDeck(iMID)) {
    // The base set for the page comes before the address the page was loaded from. Its fragment is
    // cut, as it plays no part in resolving.
    HZN32MID baseMID = WI(iMID)->activation.baseUrl.get();
    std::string base = HandleText(baseMID != kNoMID ? baseMID : InteractionGetEffectiveUrlMID(iMID));
    size_t baseHash = base.find('#');
    if (baseHash != std::string::npos) base.resize(baseHash);
    // An address starting with kOffalPrefix gives no base for a link, so a non-empty href found on
    // such a page is used as written.
    if (!(base.rfind(kOffalPrefix, 0) == 0 && !text.empty())) {
      // The first call only measures and the second writes, with one byte more for the terminator,
      // which the resize then drops.
      long length = UrlResolve(base.c_str(), text.c_str(), nullptr, 0);
      if (length < 0) {
        url = kBadUrl;
      } else {
        url.assign(static_cast<size_t>(length) + 1, '\0');
        UrlResolve(base.c_str(), text.c_str(), &url[0], url.size());
        url.resize(static_cast<size_t>(length));
      }
    }
  }
  LowerScheme(&url);
  HZN32MID result = NewText(url);
  browser_Neighbours().UrlNormalise(result);
  if (query != nullptr && result != kNoMID) {
    std::string joined = HandleText(result);
    size_t q = joined.find('?');
    if (q == std::string::npos) {
      joined += '?';
    } else if (joined.find('=', q) != std::string::npos) {
      joined += '&';
    }
    joined += query;
    HZN32MemDecUseCount(result);
    result = NewText(joined);
  }
  return result;
}

// A space becomes "%20" and the byte 0xE9 becomes "%E9". '%' itself is kept, so text that is
// already escaped passes unchanged and may go through here twice.
bool GoUrlEscape(const std::string& url, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  out->clear();
  for (unsigned char c : url) {
    bool keep = c > 0x20 && c < 0x7F && std::strchr("\"<>\\^`{|}", c) == nullptr;
    if (keep) {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('%');
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 15]);
    }
    // Tested after each byte, so exactly kGoUrlMaxChars characters still pass. On false the output
    // holds only the part done so far.
    if (out->size() > kGoUrlMaxChars) return false;
  }
  return true;
}

bool InteractionShowsWebPage(HZN32MID iMID) {
  if (iMID == kNoMID) return false;
  const HZN32MID deck = WI(iMID)->activation.currentDocumentMID.get();
  if (deck == kNoMID) return false;
  WmlDeckReader reader;
  // A deck that cannot be opened counts as no web page, so it sends no referer unless one is
  // forced.
  return WmlDeckOpen(static_cast<const uint8_t*>(HZN32GetMIDData(deck)), HZN32GetMIDSize(deck), &reader) != 0 &&
         WmlDeckIsWebPage(&reader);
}

// Even a forced referer depends on the user setting and on the schemes. The caller owns the
// returned text.
HZN32MID RefererFor(HZN32MID iMID, HZN32MID target, int force) {
  if (iMID == kNoMID) return kNoMID;
  // A WML deck sends one only where its go asks; a web page always.
  if (!force && !InteractionShowsWebPage(iMID)) return kNoMID;
  if (!SettingGetBool("browser:http.referer")) return kNoMID;
  std::string page = HandleText(InteractionGetEffectiveUrlMID(iMID));
  std::string to = HandleText(target);
  // The address of a secure page is not told to a plain "http:" target. The prefix includes the
  // colon, so "https:" targets do not match it. Pages that are neither secure nor "http:", such as
  // built-in ones, give no referer at all.
  if (StartsNoCase(page, "https:") || StartsNoCase(page, "proxys:")) {
    if (StartsNoCase(to, "http:")) return kNoMID;
  } else if (!StartsNoCase(page, "http:")) {
    return kNoMID;
  }
  return NewText(SecureForm(page));
}

HZN32MID GoReferer(HZN32MID iMID, HZN32MID deck, uint32_t element, HZN32MID target) {
  HZN32MID value = browser_Neighbours().DeckAttributeText(deck, element, "sendreferer");
  bool force = HandleText(value) == "true";
  HZN32MemDecUseCount(value);
  return force ? RefererFor(iMID, target, 1) : kNoMID;
}

std::string UrlBaseDirectory(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos) return url;
  std::string out = url.substr(0, colon);
  size_t rest = colon + 1;
  if (url.compare(rest, 2, "//") == 0) {
    out += "://";
    rest += 2;
  } else {
    out += ":";
  }
  size_t slash = url.find('/', rest);
  std::string host = url.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
  out += host;
  if (slash == std::string::npos) return out;
  std::string path = url.substr(slash);
  size_t last = path.rfind('/');
  if (last != 0 && last != std::string::npos) {
    std::string tail = path.substr(last + 1);
    if (tail.find('.') != std::string::npos || tail.find('?') != std::string::npos) path.resize(last + 1);
  }
  return out + path;
}

// Reads the URL and the header list from the action, so both must be stored there before the call.
void AuthReuse(HZN32MID iMID, HZN32MID action, HZN32MID previousUrl) {
  if (iMID == kNoMID || action == kNoMID || previousUrl == kNoMID) return;
  // The same handle means the same address, and there is nothing to carry over.
  if (previousUrl == ActionAt(action)->request.url.get()) return;
  std::string to = HandleText(ActionAt(action)->request.url.get());
  if (!StartsNoCase(to, "http:") && !StartsNoCase(to, "https:") && !StartsNoCase(to, "proxy:") &&
      !StartsNoCase(to, "proxys:")) {
    return;
  }
  // The credentials of the current request, else those its response gave.
  HZN32MID source = WI(iMID)->activation.request.headers.get();
  std::string auth;
  // Both places are searched for the credentials, and source remembers which one had them, so that
  // the realm below comes from the same list.
  if (!HeaderListGetId(source, kHeaderAuthorization, &auth)) {
    source = WI(iMID)->go.authHeaders.get();
    if (!HeaderListGetId(source, kHeaderAuthorization, &auth)) return;
  }
  if (UrlBaseDirectory(SecureForm(HandleText(previousUrl))) != UrlBaseDirectory(SecureForm(to))) return;
  std::string realm;
  bool hasRealm = HeaderListGetId(source, kHeaderProxyRealm, &realm);
  HZN32MID headers = ActionAt(action)->request.headers.get();
  headers = HeaderListSetId(headers, kHeaderAuthorization, auth.c_str());
  if (hasRealm) headers = HeaderListSetId(headers, kHeaderProxyRealm, realm.c_str());
  // Setting a field returns the list to go on with, so the action's handle is replaced by the last
  // one returned.
  ActionAt(action)->request.headers.set(headers);
}

// The order of steps matters: the URL and headers are in the action before AuthReuse reads them,
// and the repeated post comes last because it replaces the body and headers made before it.
int GoRequestBuild(HZN32MID iMID, WMLNavState* state, HZN32MID action, HZN32MID* fragment, const GoRequestArgs& args) {
  if (iMID == kNoMID || state == nullptr || action == kNoMID) return -1;
  const BrowserNeighbours& n = browser_Neighbours();
  std::string hrefText = HandleText(args.href);
  // Taken from the href as written, since after resolving a local reference looks like any other
  // address.
  const bool local = hrefText.empty() || hrefText[0] == '#';
  HZN32MID frag = kNoMID;
  // GoUrlResolve consumes a use of the href, while the arguments stay the caller's, so an extra
  // use is handed over.
  HZN32MID resolved = GoUrlResolve(iMID, HZN32MemIncUseCount(args.href), &frag, args.query);
  std::string url = HandleText(resolved);
  HZN32MemDecUseCount(resolved);
  if (fragment != nullptr) {
    *fragment = frag;
  } else {
    HZN32MemDecUseCount(frag);
  }
  std::string effective = HandleText(InteractionGetEffectiveUrlMID(iMID));
  // The fragment is already cut from url, so "#card2" resolves to the page's own address. Built-in
  // addresses are excluded and go through a load. The action's request is filled in below in
  // either case.
  if (!hrefText.empty() && hrefText[0] == '#' && url == effective && !n.UrlIsBuiltInScheme(effective.c_str()) &&
      WI(iMID)->activation.currentDoc.entity) {
    // A card of the shown deck: no request, the document is at hand.
    state->doc = WI(iMID)->activation.currentDoc;
    state->doc.kids.index = 0;
    n.DocInfoAddUse(&state->doc);
    HZN32MemDecUseCount(state->doc.kids.get());
    // The copied document gets an action set of its own, so the shown document keeps its set to
    // itself.
    state->doc.kids.set(n.ActionSetNew());
  }
  std::string escaped;
  if (url == kBadUrl) {
    escaped = url;
  } else if (!GoUrlEscape(Trim(url), &escaped)) {
    BrowserAssertFailed(kGoRequestFile, __LINE__, "ret >= 0");
    escaped = kBadUrl;
  }
  KitAction* a = ActionAt(action);
  HZN32MID urlMID = NewText(escaped);
  HZN32MID body = args.isPost ? HZN32MemIncUseCount(args.body) : kNoMID;
  // Without headers from the caller a new list is started, so the fields below have somewhere to
  // go.
  HZN32MID headers = args.headers != kNoMID ? HZN32MemIncUseCount(args.headers) : HeaderListNew();
  // Fetched again because the lines above allocate; a pointer into the action is not relied on
  // across that.
  a = ActionAt(action);
  a->request.url.set(urlMID);
  a->request.postData.set(body);
  a->request.method = args.isPost ? kRequestPost : 0;
  if (local) ActionAt(action)->flags2 |= kGoLocalHref;
  if (HoldsDeck(iMID)) {
    HZN32MID referer = RefererFor(iMID, urlMID, args.forceReferer);
    if (referer != kNoMID) {
      headers = HeaderListSet(headers, "Referer", HandleText(referer).c_str());
      HZN32MemDecUseCount(referer);
    }
  }
  if (args.isPost) {
    std::string type;
    if (!HeaderListGetId(headers, kHeaderContentType, &type)) {
      type = args.multipart ? "multipart/form-data" : "application/x-www-form-urlencoded";
    }
    // The lower-case copy serves the searches only; the header keeps the caller's spelling.
    std::string lower = type;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (args.multipart && lower.find("boundary=") == std::string::npos) {
      type += std::string("; boundary=") + kDefaultBoundary;
    }
    const char* charset = n.CharsetNameFromMIB(WI(iMID)->activation.currentDoc.charset);
    // A plain post from a page whose charset is named "utf-8" is sent as
    // "application/x-www-form-urlencoded; charset=utf-8". Parameters the caller already gave are
    // not repeated.
    if (lower.find("charset=") == std::string::npos && charset != nullptr) type += std::string("; charset=") + charset;
    headers = HeaderListSetId(headers, kHeaderContentType, type.c_str());
  }
  if (args.noCache) {
    // The header speaks to the servers on the way, the flag to the kit's own cache.
    headers = HeaderListSetId(headers, kHeaderCacheControl, "no-cache");
    ActionAt(action)->cacheFlags |= kCacheReload;
  }
  ActionAt(action)->request.headers.set(headers);
  HZN32MID previous = NewText(SecureForm(effective));
  AuthReuse(iMID, action, previous);
  HZN32MemDecUseCount(previous);
  // Reloading a posted page repeats its post.
  const KitRequestDesc& current = WI(iMID)->activation.request;
  // Applies when a go without a post leads to the very address that the shown page was posted to.
  // Comparing the escaped form matters, as that is what was stored in the earlier request.
  if (HoldsDeck(iMID) && current.url && !args.isPost && current.method == kRequestPost &&
      escaped == HandleText(current.url.get())) {
    KitRequestDesc repeat = current;
    // Three uses are taken at once. The body's and the headers' pass to the action; the URL's is
    // given back below, since the action keeps its own equal text.
    RequestUse(repeat);
    a = ActionAt(action);
    HZN32MID oldHeaders = a->request.headers.get();
    HZN32MemDecUseCount(a->request.postData.get());
    a->request.postData = repeat.postData;
    // The headers of the first post replace the list built above, including its referer and
    // credentials.
    a->request.headers = repeat.headers;
    a->request.method = kRequestPost;
    HZN32MemDecUseCount(repeat.url.get());
    HeaderListFree(oldHeaders);
  }
  return 0;
}

int TaskPrepareGo(HZN32MID iMID, WMLNavState* state, HZN32MID action, const GoRequestArgs& args, HZN32MID vars,
                  int entryKind) {
  HZN32MID fragment = kNoMID;
  if (GoRequestBuild(iMID, state, action, &fragment, args) != 0) {
    // The fragment may have been made before the failure, so its use is given back here.
    HZN32MemDecUseCount(fragment);
    return -1;
  }
  // Any kind other than 1 leaves the history position alone: 1 gives step 1, 0 gives step 0.
  const uint8_t step = entryKind == 1 ? 1 : 0;
  state->contextStep = 1;
  state->historyStep = step;
  state->history.step = step;
  // The fragment's use passes to the history entry, whereas the variables get an additional one
  // because the caller keeps theirs.
  state->history.fragment.set(fragment);
  state->history.vars.set(HZN32MemIncUseCount(vars));
  state->events.eventIndex = kEventOnEnterForward;
  const KitAction* a = ActionAt(action);
  state->history.request = a->request;
  state->requestType = static_cast<uint8_t>(a->request.method);
  // The action and the history entry now hold the same three handles, and each must be able to
  // release them.
  RequestUse(state->history.request);
  return 0;
}
