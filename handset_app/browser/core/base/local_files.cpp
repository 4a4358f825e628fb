/*
 * Answers "file:" requests from the browser's data folder without any network. A request's URL is
 * turned into a relative path, the suffix picks the media type, the file is read whole into
 * memory, and the result is written into the action before its callbacks run, all within the
 * submitting call. Heap blocks may move whenever a handle is made or a callback runs, so the
 * action is looked up again from its handle after such steps. Failures before the action is filled
 * in leave it unchanged and call none of its callbacks.
 */
#include "handset_app/browser/core/base/local_files.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "platform/fs/root_fs.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct MimeBySuffix {
  const char* suffix;
  const char* type;
};
constexpr MimeBySuffix kTypes[] = {
    {".wml", "text/vnd.wap.wml"},
    {".wmlc", "application/vnd.wap.wmlc"},
    {".wmls", "text/vnd.wap.wmlscript"},
    {".wmlsc", "application/vnd.wap.wmlscriptc"},
    {".xhtml", "application/xhtml+xml"},
    {".html", "text/html"},
    {".htm", "text/html"},
    {".txt", "text/plain"},
    {".wbmp", "image/vnd.wap.wbmp"},
    {".gif", "image/gif"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".bmp", "image/bmp"},
    {".cbmp", "image/x-up-cbmp"},
};

HZN32MID NewHandle(const void* data, uint32_t size) {
  // An empty file still gets a one-byte block, so its body is a real handle and kNoMID is left to
  // mean failure.
  HZN32MID mid = HZN32AllocMID(size == 0 ? 1 : size, 1);
  if (mid == kNoMID) return kNoMID;
  std::memcpy(HZN32GetMIDData(mid), data, size);
  return mid;
}

HZN32MID NewText(const char* text) { return NewHandle(text, static_cast<uint32_t>(std::strlen(text) + 1)); }

// Takes over the caller's use of the new handle and releases the one the field held, so the caller
// must not release it again.
void Replace(KitMID* field, HZN32MID mid) {
  if (*field) HZN32MemDecUseCount(field->get());
  field->set(mid);
}

// The content-type id the registry gives a MIME type (0 none).
uint32_t ContentTypeId(const char* type) {
  const BrowserNeighbours& n = browser_Neighbours();
  // Ids start at 1 and the count is an exclusive end: a count of 30 tries 1 to 29. Ids without a
  // name are passed over.
  for (int id = 1; id < n.ContentTypeGetCount(); ++id) {
    const char* name = n.ContentTypeGetName(id);
    if (name != nullptr && strcasecmp(name, type) == 0) return static_cast<uint32_t>(id);
  }
  return 0;
}

}  // namespace

bool LocalFilePath(const char* url, std::string* relative) {
  if (url == nullptr || strncasecmp(url, "file:", 5) != 0) return false;
  std::string rest(url + 5);
  // The query and fragment are cut before decoding, so an escaped "%3F" or "%23" stays part of the
  // file name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.compare(0, 2, "//") == 0) {
    const size_t slash = rest.find('/', 2);
    if (slash == std::string::npos) return false;
    const std::string host = rest.substr(2, slash - 2);
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return false;
    rest = rest.substr(slash);
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      // Both digits must lie inside the text, so a trailing "%2" is refused; the second digit is
      // read only when the first is valid. For "%20", hi is 2 and lo is 0, giving 0x20, a space.
      const int hi = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
      const int lo = hi >= 0 ? HexValue(rest[i + 2]) : -1;
      if (lo < 0) return false;
      c = static_cast<char>(hi << 4 | lo);
      i += 2;
    }
    if (c == '\0') return false;
    path += c;
  }
  // The closing slash makes the match end at a folder boundary, so "/data/wap/browserx/a.gif" is
  // refused. The comparison and the part check below work on decoded text, so "%2e%2e" is caught
  // as ".." and "%2F" separates parts like a plain slash.
  const std::string folder = std::string(kBrowserDataFolder) + "/";
  if (path.compare(0, folder.size(), folder) != 0) return false;
  path = path.substr(folder.size());
  // Every part a plain name: no "..", ".", empty or absolute part.
  size_t at = 0;
  for (;;) {
    const size_t end = path.find('/', at);
    const std::string part = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  *relative = path;
  return true;
}

const char* LocalFileMimeType(const std::string& name) {
  const size_t dot = name.rfind('.');
  // The dot must belong to the last part of the path: "a.b/c" has no suffix, and a name without
  // one gives null.
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return nullptr;
  for (const MimeBySuffix& t : kTypes) {
    if (strcasecmp(name.c_str() + dot, t.suffix) == 0) return t.type;
  }
  return nullptr;
}

// The body is cleared only once the file has passed its checks, and a read that fails midway
// leaves partial content in it, so use it only when the result is 0.
int LocalFileRead(const std::string& relative, std::string* body) {
  // The data folder through the root mapping, then each part beneath it
  // opened from its folder without following links.
  int dir = plat::fs::OpenDir(kBrowserDataFolder);
  if (dir < 0) return -1;
  size_t at = 0;
  int fd = -1;
  for (;;) {
    const size_t end = relative.find('/', at);
    const std::string part = relative.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Middle parts must be directories. The last part is opened non-blocking so that a FIFO cannot
    // stall the call before the file type is checked.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (end == std::string::npos ? O_NONBLOCK : O_DIRECTORY);
    const int next = openat(dir, part.c_str(), flags);
    // The parent is closed whether or not the open worked, so only the newest descriptor remains
    // to be managed.
    close(dir);
    if (next < 0) return -1;
    if (end == std::string::npos) {
      fd = next;
      break;
    }
    dir = next;
    at = end + 1;
  }
  struct stat st {};
  int result = -1;
  // The check uses the open descriptor, so it describes the very file that is read.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kLocalFileMaxBytes)) {
    body->clear();
    char buffer[4096];
    result = 0;
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0) result = -1;
      if (n <= 0) break;
      body->append(buffer, static_cast<size_t>(n));
      // The file may grow after its size was checked, so the limit is enforced again on the bytes
      // actually read.
      if (body->size() > kLocalFileMaxBytes) {
        result = -1;
        break;
      }
    }
  }
  close(fd);
  return result;
}

int LocalFileRequestSubmit(HZN32MID action) {
  if (action == kNoMID) return -1;
  auto* a = static_cast<KitAction*>(HZN32GetMIDData(action));
  if (!a->request.url) return -1;
  const HZN32MID urlMID = a->request.url.get();
  const char* text = static_cast<const char*>(HZN32GetMIDData(urlMID));
  // Copied out of the heap because the text is needed again after new handles are made; the
  // handle's size bounds a text with no terminator.
  const std::string url(text, strnlen(text, HZN32GetMIDSize(urlMID)));
  std::string relative, body;
  if (!LocalFilePath(url.c_str(), &relative)) return -1;
  const char* type = LocalFileMimeType(relative);
  if (type == nullptr || LocalFileRead(relative, &body) != 0) return -1;
  HZN32MID bodyMID = NewHandle(body.data(), static_cast<uint32_t>(body.size()));
  HZN32MID typeMID = NewText(type);
  HZN32MID finalMID = NewText(url.c_str());
  // All three handles are made before the action is touched, so running out of room cannot leave
  // it half filled.
  if (bodyMID == kNoMID || typeMID == kNoMID || finalMID == kNoMID) {
    for (HZN32MID mid : {bodyMID, typeMID, finalMID}) HZN32MemDecUseCount(mid);
    return -1;
  }
  const uint32_t typeId = ContentTypeId(type);
  const uint32_t typeFlags = typeId != 0 ? browser_Neighbours().ContentTypeGetFlags(static_cast<int>(typeId)) : 0;
  // The handles may have moved the action's block.
  a = static_cast<KitAction*>(HZN32GetMIDData(action));
  Replace(&a->body, bodyMID);
  Replace(&a->contentType, typeMID);
  Replace(&a->finalUrl, finalMID);
  a->status = 200;
  a->contentTypeId = typeId;
  a->contentFlags = typeFlags;
  // The caller holds its use of the action through this call.
  const KitStatusFn status = a->statusFn.get();
  // The status callback sees the response fields filled in but completion not yet set by this
  // call.
  if (status != nullptr) status(action, 200);
  a = static_cast<KitAction*>(HZN32GetMIDData(action));
  a->completion = 1;
  const KitBlockTable* block = a->block.get();
  const KitStreamTable* stream = a->stream.get();
  // The block table wins when both are set. It gets one call with the body already in the action;
  // a stream gets start, data and end in that order, with the whole body as a single piece.
  if (block != nullptr) {
    block->complete(action, 200, kNoMID);
  } else if (stream != nullptr) {
    stream->start(action, 200, kNoMID);
    a = static_cast<KitAction*>(HZN32GetMIDData(action));
    if (a->body) stream->data(action, a->body.get());
    stream->end(action);
  }
  return 0;
}

int LocalFileRequestOffer(HZN32MID action) {
  if (action == kNoMID) return -1;
  const auto* a = static_cast<const KitAction*>(HZN32GetMIDData(action));
  if (!a->request.url) return -1;
  const HZN32MID urlMID = a->request.url.get();
  const char* text = static_cast<const char*>(HZN32GetMIDData(urlMID));
  // The size test is needed besides the comparison: a three-byte block holding "fil" matches over
  // its three bytes yet is no "file:" address.
  if (strncasecmp(text, "file:", std::min<size_t>(5, HZN32GetMIDSize(urlMID))) != 0 || HZN32GetMIDSize(urlMID) < 5) {
    return 1;
  }
  return LocalFileRequestSubmit(action);
}
