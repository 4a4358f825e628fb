// "file:" addresses below the browser's data folder: the path check, the
// read and the request manager's answer for them.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"

// The folder (a handset path under the root folder) that "file:"
// addresses are served from.
inline constexpr char kBrowserDataFolder[] = "/data/wap/browser";
// The largest file served.
inline constexpr uint32_t kLocalFileMaxBytes = 1u << 20;

// The path inside the data folder that a "file:" address names: the part
// after "file:" (an optional "//" with an empty or "localhost" host), the
// query and fragment dropped, %XX decoded. Refused (false): another
// scheme, an address outside the folder, a ".." or empty part, a NUL.
bool LocalFilePath(const char* url, std::string* relative);

// The MIME type a file name's suffix gives (case ignored); null when the
// suffix is not one the browser shows.
const char* LocalFileMimeType(const std::string& name);

// Reads the file at `relative` inside the data folder without following a
// symbolic link on the way: 0, or -1 when a part is a link, missing, not
// a plain file or larger than kLocalFileMaxBytes.
int LocalFileRead(const std::string& relative, std::string* body);

// The request manager's least form: a "file:" request is answered at once
// (status 200, the body, the type by suffix) through the action's tables;
// every other request, and a refused file, is refused (-1).
int LocalFileRequestSubmit(HZN32MID action);

// The same answer for "file:" requests only: 1 (not taken) for any other
// address.
int LocalFileRequestOffer(HZN32MID action);
