// Download buffers: the content the kit hands to the device plug-ins is
// collected in one of three download structures (class, announced length,
// texts, one data buffer) while the kit feeds it in pieces. A failure is
// told to the MMI (MAPI_WCTR_DOWNLOAD_FAIL_IND with its cause). Whole HTTP
// responses offered to the device are refused, and reported as failed
// downloads. All on the WAP control task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr uint32_t kWctrDownloadMax = 536600;
inline constexpr uint32_t kWctrDownloadSmallBlock = 9000;
inline constexpr int kWctrPluginBuffers = 3;
inline constexpr size_t kWctrMimeTypeChars = 49;

// Causes of MAPI_WCTR_DOWNLOAD_FAIL_IND (byte 8).
inline constexpr uint8_t kWctrFailContent = 0;
inline constexpr uint8_t kWctrFailNoSpace = 102;
inline constexpr uint8_t kWctrFailTooLarge = 106;
inline constexpr uint8_t kWctrFailNoMemory = 107;

// Content classes.
inline constexpr uint8_t kWctrClassNone = 0;
inline constexpr uint8_t kWctrClassSound = 1;
inline constexpr uint8_t kWctrClassImage = 2;

// A data buffer; the media previews may keep it after its structure goes.
using WctrDownloadData = std::shared_ptr<uint8_t>;

struct DownStructure {
  uint8_t later_bit = 0;
  uint8_t content_class = 0;
  uint32_t total = 0;     // DLTotalLen
  uint32_t received = 0;  // DLOffset
  std::string mime;       // DLminetype
  std::string uri;
  std::string param_name;  // the title once classified
  std::string param_value;
  WctrDownloadData data;  // total + 1 bytes
};

// The entry of a handle (1..3), null when empty or out of range.
DownStructure* wctr_DownloadOf(int handle);
// A new structure in the first empty entry; its handle, 0 when all three
// are taken. Sets the download-in-progress flag.
int wctr_DownloadCreate(DownStructure&& structure);
// Frees the structure of a handle and empties its entry (a preview keeps
// the data it shows).
void wctr_DownloadRelease(int handle);
bool wctr_DownloadInProgress();
void wctr_SetDownloadInProgress(bool on);

// A buffer of total + 1 bytes (kernel blocks up to 9000 bytes, else the
// dynamic pool); null when none could be had, *cause then 106 or 107.
WctrDownloadData wctr_DownloadBuffer(uint32_t total, uint8_t* cause);

// Appends a piece: 1, or 0 when the entry is empty or the piece runs past
// the announced length (the structure is then dropped and the MMI told).
int wctr_DownloadAppend(int handle, const void* data, int32_t length);
// The end of the data: 1 when all announced bytes came (the data is then
// terminated), else 0 (dropped, the MMI told, the flag cleared).
int wctr_DownloadFinish(int handle);

// Tells the MMI a download failed.
void wctr_SendDownloadFail(uint8_t cause);

// The Content-Type of a header block: its value after the colon and any
// spaces, up to ';', a line end or a space, at most 49 characters; empty
// when there is none.
std::string wctr_ContentTypeOf(const char* headers);
int wctr_DevHTTPResponseStart(int response, int status, const char* uri, const char* headers);
int32_t wctr_DevHTTPResponseData(int response, const void* data, int32_t length);
void wctr_DevHTTPResponseEnd(int response, int complete, int status);

// Forgets every structure (the process's start, tests).
void wctr_ResetDownloads();
