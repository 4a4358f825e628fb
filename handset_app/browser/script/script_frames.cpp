/*
 * Runs a script as a chain of frames, one interpreter each, and answers the library requests on
 * which an interpreter stops. A frame is made, loaded (which checks access) and called, in that
 * order; ScriptRun then drives the innermost one. Serve answers a request at once, or starts a
 * dialog or fetch and leaves the request's code in the frame's status, so that the next ScriptRun
 * takes the answer from the shared state block. An external call adds a child frame, whose result
 * completes the parent's request.
 */
#include "handset_app/browser/script/script_frames.h"

#include <cstring>

#include "handset_app/browser/script/script_run.h"
#include "platform/browserkit/url_resolve.h"

namespace {

using wmls::Type;
using wmls::Value;

struct UrlParts {
  bool ok = false;
  // path still contains the text that parameters holds; a caller that wants the bare path must cut
  // it.
  std::string scheme, authority, host, port, path, parameters, query, fragment;
  bool hasAuthority = false;
};

// RFC 2396 appendix B, with the host split from the port and the
// parameters taken from the last path segment.
UrlParts SplitUrl(const std::string& u) {
  UrlParts p;
  size_t k = 0;
  // A colon ends a scheme only when it comes before any slash, question mark or hash: "/a:b" has
  // none.
  size_t colon = u.find_first_of(":/?#");
  if (colon != std::string::npos && colon > 0 && u[colon] == ':') {
    p.scheme = u.substr(0, colon);
    k = colon + 1;
  }
  if (u.compare(k, 2, "//") == 0) {
    p.hasAuthority = true;
    size_t end = u.find_first_of("/?#", k + 2);
    if (end == std::string::npos) end = u.size();
    p.authority = u.substr(k + 2, end - k - 2);
    std::string hostport = p.authority;
    size_t at = hostport.rfind('@');
    if (at != std::string::npos) hostport = hostport.substr(at + 1);
    size_t pc = hostport.find(':');
    p.host = hostport.substr(0, pc);
    if (pc != std::string::npos) p.port = hostport.substr(pc + 1);
    k = end;
  }
  size_t end = u.find_first_of("?#", k);
  if (end == std::string::npos) end = u.size();
  p.path = u.substr(k, end - k);
  size_t slash = p.path.rfind('/');
  // Searching from the last slash skips a semicolon in an earlier segment: "/a;x/b;y" gives y.
  size_t semi = p.path.find(';', slash == std::string::npos ? 0 : slash);
  if (semi != std::string::npos) {
    p.parameters = p.path.substr(semi + 1);
  }
  k = end;
  if (k < u.size() && u[k] == '?') {
    size_t hash = u.find('#', k);
    if (hash == std::string::npos) hash = u.size();
    p.query = u.substr(k + 1, hash - k - 1);
    k = hash;
  }
  if (k < u.size() && u[k] == '#') p.fragment = u.substr(k + 1);
  p.ok = true;
  return p;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for characters IsHex accepts. Setting bit 0x20 folds capitals: 'B' (0x42) becomes 'b'
// and gives 11.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string Resolve(const std::string& base, const std::string& ref) {
  // The first call only measures. n leaves out the terminator, so the buffer takes n + 1 bytes and
  // is cut back to n afterwards. A negative n hands the reference back unchanged.
  long n = UrlResolve(base.c_str(), ref.c_str(), nullptr, 0);
  if (n < 0) return ref;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  UrlResolve(base.c_str(), ref.c_str(), out.data(), out.size());
  out.resize(static_cast<size_t>(n));
  return out;
}

// The URL relative to a base: the last segment when both share the
// folder, the path when they share the scheme and authority, else whole.
std::string Relative(const std::string& url, const std::string& base) {
  UrlParts a = SplitUrl(url), b = SplitUrl(base);
  if (a.scheme != b.scheme || a.authority != b.authority) return url;
  std::string tail = url.substr(url.find(a.path, a.scheme.size()));
  size_t as = a.path.rfind('/'), bs = b.path.rfind('/');
  if (as != std::string::npos && bs != std::string::npos && a.path.compare(0, as + 1, b.path, 0, bs + 1) == 0) {
    return tail.substr(as + 1);
  }
  return tail;
}

bool ValidVarName(const std::string& s) {
  if (s.empty()) return false;
  // A digit may follow but not lead: "a1" passes, "1a" does not.
  for (size_t k = 0; k < s.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(k > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Ignores case. Serve refuses these schemes for string loads and external calls when the script
// came from the network.
bool HasSpecialScheme(const std::string& url) {
  for (const char* s : {"file:", "cid:", "seq:"}) {
    if (strncasecmp(url.c_str(), s, std::strlen(s)) == 0) return true;
  }
  return false;
}

bool IsBuiltInScheme(const std::string& url) {
  for (const char* s : {"internal:", "device:"}) {
    if (strncasecmp(url.c_str(), s, std::strlen(s)) == 0) return true;
  }
  return false;
}

// Hands a request's answer to the frame's interpreter. Codes from 0 up are folded to 0, which
// ScriptRun takes as leave to run the frame on; a negative one becomes the frame's error.
int Complete(ScriptFrame* f, Value v) {
  int rc = f->vmHandle->Complete(std::move(v));
  return rc < 0 ? rc : 0;
}

bool Str(const Value& v, std::string* out) { return wmls::ToString(v, out); }

// Accepts an empty type or a single text type: "text/plain" passes, "text/plain,text/html" fails
// on its second slash and "text/plain " on the trailing blank.
bool LoadTypeOk(const std::string& t) {
  if (t.empty()) return true;
  if (t.compare(0, 5, "text/") != 0) return false;
  if (t.find('/', 5) != std::string::npos || t.find(',') != std::string::npos) return false;
  unsigned char last = static_cast<unsigned char>(t.back());
  return !(last == ' ' || last == '\t' || last == '\r' || last == '\n' || last == '\v' || last == '\f');
}

// Completes the request on every path, so no URL call leaves the frame waiting. The first switch
// takes requests with argument rules of their own; the others need one valid URL, checked once
// before the second switch.
int ServeUrl(ScriptFrame* f, int status, const std::vector<Value>& a) {
  std::string u;
  switch (status) {
    case wmls::kUrlIsValid:
      if (a[0].type != Type::kString) return Complete(f, Value::Invalid());
      return Complete(f, Value::Bool(ScriptUrlValid(a[0].s)));
    case wmls::kUrlGetBase: return Complete(f, Value::Str(f->unitUrl));
    case wmls::kUrlGetReferer: {
      std::string r = Relative(f->refererUrl, f->unitUrl);
      // The card the frame was created with wins over the one the host shows now.
      std::string card = !f->cardName.empty() ? f->cardName : ScriptHostTable()->cardName();
      if (!card.empty()) r += "#" + card;
      return Complete(f, Value::Str(r));
    }
    case wmls::kUrlResolve: {
      std::string base, ref;
      if (!Str(a[0], &base) || !Str(a[1], &ref)) return Complete(f, Value::Invalid());
      if (base == "http://") base += "/";
      if (!ScriptUrlValid(base) || !ScriptUrlValid(ref)) return Complete(f, Value::Invalid());
      // Two empty strings give an empty string without going through Resolve.
      return Complete(f, Value::Str(ref.empty() && base.empty() ? "" : Resolve(base, ref)));
    }
    case wmls::kUrlEscapeString: case wmls::kUrlUnescapeString: {
      if (!Str(a[0], &u)) return Complete(f, Value::Invalid());
      bool ok = false;
      std::string r = status == wmls::kUrlEscapeString ? ScriptUrlEscape(u, &ok) : ScriptUrlUnescape(u, &ok);
      return Complete(f, ok ? Value::Str(r) : Value::Invalid());
    }
    default: break;
  }
  if (!Str(a[0], &u) || !ScriptUrlValid(u)) return Complete(f, Value::Invalid());
  UrlParts p = SplitUrl(u);
  switch (status) {
    case wmls::kUrlGetScheme: return Complete(f, Value::Str(p.scheme));
    case wmls::kUrlGetHost: return Complete(f, Value::Str(p.host));
    case wmls::kUrlGetPort: return Complete(f, Value::Str(p.port));
    case wmls::kUrlGetPath: {
      // p.path still has its parameters, so "/a;x/b;y" is cut to "/a;x/b".
      std::string path = p.path.substr(0, p.path.find(';', p.path.rfind('/') == std::string::npos ? 0 : p.path.rfind('/')));
      return Complete(f, Value::Str(path));
    }
    case wmls::kUrlGetParameters: return Complete(f, Value::Str(p.parameters));
    case wmls::kUrlGetQuery: return Complete(f, Value::Str(p.query));
    default: return Complete(f, Value::Str(p.fragment));
  }
}

// Serves the request `status` of frame f (resume: its answer has come).
int Serve(ScriptFrame* f, int status, bool resume) {
  // The result steers ScriptRun: 0 when the request is complete, the same status while an answer
  // is awaited, kBudgetSpent to yield, or an error. Bad arguments complete the request as invalid
  // before any dialog or fetch starts, and the script goes on.
  ScriptState& st = ScriptStateBlock();
  ScriptHost* host = ScriptHostTable();
  wmls::Interpreter* vm = f->vmHandle.get();
  const std::vector<Value> a = vm->requestArgs();
  switch (status) {
    case wmls::kDialogsAlert: {
      if (resume) return Complete(f, Value::Str(""));
      std::string m;
      if (!Str(a[0], &m)) return Complete(f, Value::Invalid());
      ScriptAlert(m);
      return status;
    }
    case wmls::kDialogsConfirm: {
      if (resume) return Complete(f, Value::Bool(st.confirmResult));
      std::string m, ok, cancel;
      if (!Str(a[0], &m) || !Str(a[1], &ok) || !Str(a[2], &cancel)) return Complete(f, Value::Invalid());
      if (ok.empty()) ok = host->text(kScriptOkText);
      if (cancel.empty()) cancel = host->text(kScriptCancelText);
      ScriptConfirm(m, ok, cancel);
      return status;
    }
    case wmls::kDialogsPrompt: {
      if (resume) {
        // The prompt's answer lives in the load result fields, so it is taken before they are
        // cleared.
        Value v = Value::Str(st.hasResultText ? st.resultText : "");
        ScriptClearLoadResult();
        return Complete(f, v);
      }
      std::string m, d;
      if (!Str(a[0], &m) || !Str(a[1], &d)) return Complete(f, Value::Invalid());
      ScriptPrompt(m, d);
      return status;
    }
    case wmls::kBrowserGetVar: {
      std::string name, value;
      if (!Str(a[0], &name) || !ValidVarName(name)) return Complete(f, Value::Invalid());
      // A variable that cannot be read gives an empty string, not invalid.
      if (!ScriptGetVar(name, &value)) value.clear();
      return Complete(f, Value::Str(value));
    }
    case wmls::kBrowserSetVar: {
      std::string name, value;
      if (!Str(a[0], &name) || !Str(a[1], &value) || !ValidVarName(name)) return Complete(f, Value::Invalid());
      // Refuses control characters other than tab, line feed and carriage return, and 0x7f; bytes
      // from 0x80 up pass.
      for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return Complete(f, Value::Invalid());
      }
      ScriptSetVar(name, value);
      return Complete(f, Value::Bool(true));
    }
    case wmls::kBrowserGo:
      if (a[0].type != Type::kString) return Complete(f, Value::Invalid());
      // A unit from the network reaches no built-in page.
      if (st.fromNetwork && IsBuiltInScheme(a[0].s)) return Complete(f, Value::Invalid());
      // Only recorded: the script runs on, and an abort in ScriptRun drops the target again.
      ScriptSetPendingGo(a[0].s);
      return Complete(f, Value::Str(""));
    case wmls::kBrowserPrev:
      ScriptSetPendingPrev();
      return Complete(f, Value::Str(""));
    case wmls::kBrowserNewContext: case wmls::kBrowserRefresh: {
      if (status == wmls::kBrowserNewContext) ScriptNewContext(); else ScriptRefresh();
      // The request is completed first; kBudgetSpent then makes ScriptRun return with the frame's
      // status at 0, so the script continues on a later call instead of in this one.
      int rc = Complete(f, Value::Str(""));
      return rc != 0 ? rc : wmls::kBudgetSpent;
    }
    case wmls::kBrowserGetCurrentCard: {
      if (!ScriptUrlValid(f->refererUrl) || !ScriptUrlValid(f->unitUrl)) return Complete(f, Value::Invalid());
      std::string r = Relative(f->refererUrl, f->unitUrl);
      if (r.find("../") != std::string::npos) r = f->refererUrl;
      // Unlike the referer request, this takes the card shown now and never the frame's own card
      // name.
      std::string card = host->cardName();
      if (!card.empty()) r += "#" + card;
      return Complete(f, Value::Str(r));
    }
    case wmls::kUrlLoadString: {
      if (resume) {
        // A good load gives its text; otherwise the script gets the load status as an integer.
        Value v = st.loadStatus == 0 && st.hasResultData ? Value::Str(st.resultData) : Value::Int(st.loadStatus);
        ScriptClearLoadResult();
        return Complete(f, v);
      }
      std::string url, type;
      if (!Str(a[0], &url) || !Str(a[1], &type) || !LoadTypeOk(type)) return Complete(f, Value::Invalid());
      // The scheme is tested on the resolved address, because a relative reference takes its
      // scheme from the unit's URL.
      std::string target = Resolve(f->unitUrl, url);
      if (st.fromNetwork && HasSpecialScheme(target)) return Complete(f, Value::Invalid());
      ScriptFetchString(target, type);
      if (!st.fetchPending) return Serve(f, status, true);  // answered at once
      return status;
    }
    case wmls::kExternalCall: {
      if (!resume) {
        std::string url, name;
        vm->StringConstant(vm->externalUrl(), &url);
        vm->StringConstant(vm->externalName(), &name);
        // Kept in the frame because the call itself is made on resume, once the unit has arrived.
        f->functionName = name;
        f->args = a;
        std::string target = Resolve(f->unitUrl, url);
        if (st.fromNetwork && HasSpecialScheme(target)) return Complete(f, Value::Invalid());
        ScriptFetchUnit(target);
        if (!st.fetchPending) return Serve(f, status, true);
        return status;
      }
      // A failed fetch only makes the call's value invalid, and the calling script goes on. The
      // nesting, load and call errors below are returned as the frame's status instead.
      if (!st.hasResultData || st.loadStatus != 0) {
        ScriptClearLoadResult();
        return Complete(f, Value::Invalid());
      }
      // Copied out before the clear, since the child frame is built from both afterwards.
      std::string data = st.resultData, url = st.resultText;
      ScriptClearLoadResult();
      ScriptFrame* child = nullptr;
      // This unit's URL becomes the child's referer, against which ScriptFrameLoad checks the
      // child's access rules.
      if (ScriptFrameNew(&child, reinterpret_cast<const uint8_t*>(data.data()), data.size(), nullptr, url, f->unitUrl,
                         host->cardName(), f) != 0) {
        return kScriptErrNesting;
      }
      int rc = ScriptFrameLoad(child);
      if (rc == 0) rc = ScriptFrameCallValues(child, f->functionName, f->args);
      if (rc != 0) {
        ScriptFramesFree(child);
        return rc;
      }
      // The status stays kExternalCall while the child runs. ScriptRun goes down to the child
      // first, so this request is not served again; the child's return completes it.
      f->child = child;
      return status;
    }
    // These calls are not carried out: the script gets invalid and goes on.
    case wmls::kWtaiMakeCall: case wmls::kWtaiSendDtmf: case wmls::kWtaiAddPbEntry:
      return Complete(f, Value::Invalid());
    default:
      // Relies on the URL request codes lying together in this range.
      if (status >= wmls::kUrlIsValid && status <= wmls::kUrlUnescapeString) return ServeUrl(f, status, a);
      return status;
  }
}

// The requests Serve may leave open. ScriptRun resumes a childless frame in such a state, so the
// answer must be in the state block before it is called again.
bool Waiting(int status) {
  return status == wmls::kDialogsAlert || status == wmls::kDialogsConfirm || status == wmls::kDialogsPrompt ||
         status == wmls::kUrlLoadString || status == wmls::kExternalCall;
}

}  // namespace

std::string ScriptResolve(const std::string& base, const std::string& ref) { return Resolve(base, ref); }

// An empty string is valid. A percent sign needs two hex digits after it: "a%41" passes, "a%4"
// does not.
bool ScriptUrlValid(const std::string& url) {
  for (size_t k = 0; k < url.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(url[k]);
    if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
        c == '{' || c == '|' || c == '}') {
      return false;
    }
    if (c == '%' && !(k + 2 < url.size() && IsHex(url[k + 1]) && IsHex(url[k + 2]))) return false;
  }
  size_t colon = url.find(':');
  // npos is greater than any colon position, so in "a:b" the "a" is checked as a scheme; in "/a:b"
  // the slash comes first and the colon is ordinary text.
  if (colon != std::string::npos && url.find_first_of("/?#") > colon) {
    if (colon == 0) return false;
    for (size_t k = 0; k < colon; ++k) {
      char c = url[k];
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (k > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
      if (!ok) return false;
    }
  }
  return true;
}

// Failure shows only in ok, since empty text also gives an empty result. "a b/c" becomes
// "a+b%2Fc"; a byte from 0x80 up or a result over 1023 characters fails the whole call.
std::string ScriptUrlEscape(const std::string& text, bool* ok) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  *ok = false;
  for (unsigned char c : text) {
    if (c >= 0x80) return "";
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("!'()*,-._~", c) != nullptr;
    // strchr also finds the terminating zero, so without this a NUL would be kept as it is.
    if (c == 0) keep = false;
    if (keep) out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else { out += '%'; out += kHex[c >> 4]; out += kHex[c & 15]; }
    if (out.size() > 1023) return "";
  }
  *ok = true;
  return out;
}

// A percent sign without two hex digits stays: "%41+%4" gives "A %4". Raw control characters other
// than tab and line ends, bytes from 0x7f up, or a result over 1024 characters fail the call.
std::string ScriptUrlUnescape(const std::string& text, bool* ok) {
  std::string out;
  *ok = false;
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t') || c >= 0x7f) return "";
  }
  for (size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (c == '+') out += ' ';
    else if (c == '%' && k + 2 < text.size() && IsHex(text[k + 1]) && IsHex(text[k + 2])) {
      out += static_cast<char>(HexValue(text[k + 1]) * 16 + HexValue(text[k + 2]));
      k += 2;
    } else out += c;
    if (out.size() > 1024) return "";
  }
  *ok = true;
  return out;
}

// Copies the unit and the strings, so the caller's buffers need not outlive the call. The parent's
// child pointer is not set here; Serve sets it once the child is loaded and called.
int ScriptFrameNew(ScriptFrame** out, const uint8_t* unit, size_t size, const char* callText, const std::string& unitUrl,
                   const std::string& refererUrl, const std::string& cardName, ScriptFrame* parent) {
  int above = 0;
  // Counts the parent and all above it, so a chain holds at most five frames; a refusal leaves
  // *out untouched.
  for (ScriptFrame* p = parent; p != nullptr; p = p->parent) ++above;
  if (above >= kScriptMaxFrames) return -1;
  auto* f = new ScriptFrame;
  f->unit.assign(unit, unit + size);
  f->hasCallText = callText != nullptr;
  if (callText) f->callText = callText;
  f->unitUrl = unitUrl;
  f->refererUrl = refererUrl;
  f->cardName = cardName;
  f->parent = parent;
  *out = f;
  return 0;
}

// Frees the frame and everything below it and clears the parent's link to it; null does nothing.
void ScriptFramesFree(ScriptFrame* frame) {
  while (frame != nullptr) {
    ScriptFrame* child = frame->child;
    if (frame->parent != nullptr && frame->parent->child == frame) frame->parent->child = nullptr;
    delete frame;
    frame = child;
    // The parent has just been deleted; without this the next round would read it.
    if (frame) frame->parent = nullptr;
  }
}

int ScriptFrameLoad(ScriptFrame* frame) {
  frame->vmHandle = std::make_unique<wmls::Interpreter>(wmls::kDefaultStackSize, wmls::kDefaultHeapSize);
  if (!frame->vmHandle) return frame->status = kScriptErrNoInterpreter;
  int rc = frame->vmHandle->Load(frame->unit.data(), frame->unit.size());
  if (rc != 0) return frame->status = rc;
  std::string domain, path;
  bool hasDomain = frame->vmHandle->AccessDomain(&domain);
  bool hasPath = frame->vmHandle->AccessPath(&path);
  // With neither a domain nor a path declared, no access check is made.
  if (!hasDomain && !hasPath) return 0;
  if (!hasDomain) domain = SplitUrl(frame->unitUrl).host;
  if (!hasPath) {
    path = "/";
  } else if (path.empty() || path[0] != '/') {
    std::string resolved = Resolve(frame->unitUrl, path);
    if (resolved.size() > 1024) return frame->status = kScriptErrAccess;
    path = SplitUrl(resolved).path;
  }
  if (!ScriptHostTable()->accessAllowed(frame->refererUrl, domain, path)) return frame->status = kScriptErrAccess;
  return 0;
}

// Splits first and unescapes each argument after, so an escaped comma (%2C) does not divide.
// "(1,'a,b')" with two parameters gives 1 and 'a,b', pushed from left to right.
int ScriptParseArgs(wmls::Interpreter* vm, const std::string& text, int parameterCount) {
  if (text.empty() || text[0] != '(') return kScriptErrArguments;
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) < '!') --end;
  if (end < 2 || text[end - 1] != ')') return kScriptErrArguments;
  std::string inner = text.substr(1, end - 2);
  std::vector<std::string> args;
  // Blank brackets mean no arguments, which only a function without parameters accepts.
  bool blank = true;
  for (unsigned char c : inner) blank = blank && c < '!';
  if (!blank) {
    size_t k = 0;
    for (;;) {
      size_t s = k;
      while (s < inner.size() && static_cast<unsigned char>(inner[s]) < '!') ++s;
      size_t comma;
      if (s < inner.size() && inner[s] == '\'') {
        // A quoted argument runs to the first comma after a closing quote.
        comma = std::string::npos;
        for (size_t j = s + 1; j < inner.size(); ++j) {
          if (inner[j] != ',') continue;
          // Blanks before the comma are skipped to find the closing quote; b > s + 1 keeps the
          // opening quote from counting as its own end.
          size_t b = j;
          while (b > s + 1 && static_cast<unsigned char>(inner[b - 1]) < '!') --b;
          if (b > s + 1 && inner[b - 1] == '\'') {
            comma = j;
            break;
          }
        }
      } else {
        comma = inner.find(',', k);
      }
      args.push_back(inner.substr(k, comma == std::string::npos ? std::string::npos : comma - k));
      if (comma == std::string::npos) break;
      k = comma + 1;
    }
  } else if (parameterCount != 0) {
    return kScriptErrArguments;
  }
  if (static_cast<int>(args.size()) != parameterCount) return kScriptErrArguments;
  for (std::string& a : args) {
    size_t b = 0, e = a.size();
    while (b < e && static_cast<unsigned char>(a[b]) < '!') ++b;
    while (e > b && static_cast<unsigned char>(a[e - 1]) < '!') --e;
    // A gap, as in "(1,)", is an error and not an empty string.
    if (b == e) return kScriptErrArguments;
    bool ok = false;
    std::string t = a.substr(b, e - b);
    std::string plus;
    // Done ahead of the unescaping so that text ScriptUrlUnescape refuses still gets its spaces.
    // "%2B" is decoded later and so yields a real plus.
    for (char c : t) plus += c == '+' ? ' ' : c;
    std::string lit = ScriptUrlUnescape(plus, &ok);
    if (!ok) lit = plus;
    // Text that is no literal passes as a string (an escaped "%41" as "A").
    wmls::Value v;
    if (!wmls::ParseLiteral(lit, &v)) v = wmls::Value::Str(lit);
    if (vm->Push(std::move(v)) != 0) return kScriptErrArguments;
  }
  return 0;
}

// Starts a call written as text: "main(1)" splits into the name main and the arguments "(1)".
// Success is 1 here but 0 in ScriptFrameCallValues; errors are also left in the frame's status.
int ScriptFrameCall(ScriptFrame* frame) {
  if (!frame->hasCallText) return frame->status = kScriptErrArguments;
  size_t open = frame->callText.find('(');
  if (open == std::string::npos) return frame->status = kScriptErrArguments;
  int params = 0;
  int index = frame->vmHandle->FindFunction(frame->callText.substr(0, open), &params);
  if (index < 0) return frame->status = index;
  int rc = ScriptParseArgs(frame->vmHandle.get(), frame->callText.substr(open), params);
  if (rc != 0) return frame->status = rc;
  rc = frame->vmHandle->StartCall(index);
  if (rc != 0) return frame->status = rc;
  frame->status = 0;
  return 1;
}

// Takes finished values, so only their number is checked against the function's parameters.
int ScriptFrameCallValues(ScriptFrame* frame, const std::string& name, const std::vector<wmls::Value>& values) {
  int params = 0;
  int index = frame->vmHandle->FindFunction(name, &params);
  if (index < 0) return frame->status = index;
  if (params != static_cast<int>(values.size())) return frame->status = kScriptErrArguments;
  for (const Value& v : values) {
    int rc = frame->vmHandle->Push(v);
    if (rc != 0) return frame->status = rc;
  }
  int rc = frame->vmHandle->StartCall(index);
  frame->status = rc;
  return rc;
}

// Returns 1 when the script has ended or there is none, 0 when it is to be called again. Only
// children that have returned are freed here; the other frames stay for the caller.
int ScriptRun() {
  ScriptState& st = ScriptStateBlock();
  for (;;) {
    ScriptFrame* f = st.frames;
    if (f == nullptr) return 1;
    if (!f->vmHandle) {
      ScriptHostTable()->assertFailed("scriptData->vmHandle");
      return 1;
    }
    while (f->child != nullptr) f = f->child;
    int status;
    if (Waiting(f->status)) {
      status = Serve(f, f->status, true);
    } else if (f->status == 0) {
      // A positive code other than these four is a library request. Negative codes are errors and
      // reach the default case below, which ends the script.
      status = f->vmHandle->Run();
      if (status != wmls::kReturned && status != wmls::kBudgetSpent && status != wmls::kAborted &&
          status != wmls::kExited && status > 0) {
        status = Serve(f, status, false);
      }
    } else {
      status = f->status;
    }
    f->status = status;
    switch (status) {
      case 0: continue;
      case wmls::kBudgetSpent: f->status = 0; return 0;
      case wmls::kDialogsAlert: case wmls::kDialogsConfirm: case wmls::kDialogsPrompt: case wmls::kUrlLoadString:
      case wmls::kExternalCall: case 202:
        return 0;
      case wmls::kReturned: {
        ScriptFrame* parent = f->parent;
        if (parent == nullptr) {
          f->vmHandle->Pop();
          return 1;
        }
        // The result is taken before the child is freed. It then completes the parent's external
        // call, and the loop runs the parent on at once.
        Value result = f->vmHandle->result();
        parent->child = nullptr;
        f->parent = nullptr;
        ScriptFramesFree(f);
        int rc = parent->vmHandle->Complete(std::move(result));
        parent->status = rc < 0 ? rc : 0;
        continue;
      }
      // An abort cancels a go or prev the script has recorded; an exit leaves both in place.
      case wmls::kAborted:
        st.hasPendingGo = false;
        st.pendingGoUrl.clear();
        st.pendingPrev = false;
        return 1;
      case wmls::kExited:
        return 1;
      default:
        return 1;
    }
  }
}
