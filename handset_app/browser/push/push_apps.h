// Push applications, their dispatch and the HTTP push listener's request
// handling (method and path, OTA version, gateway and terminal
// authentication, capabilities and the CPI tag, push statuses).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/base/heap.h"

inline constexpr int32_t kModulePushApps = 51989;
inline constexpr int32_t kModulePushListener = 51997;
inline constexpr int kPushAppMax = 4;
inline constexpr uint16_t kSiaDefaultPort = 4035;
inline constexpr uint32_t kPushLastCloseMs = 10000;
inline constexpr uint32_t kPushIdleMs = 60000;
inline constexpr size_t kPushCpiTagChars = 8;
inline constexpr const char* kPushPasswordKey = "browser:ppg..0.auth.password";
inline constexpr const char* kPushProfileKey = "phone:uaprof..0.url";

// Push results of the application handlers.
enum PushResult : int {
  kPushProcessed = 0,
  kPushLater = 1,
  kPushUnknownApp = 2,
  kPushNotProcessed = 6,
};

using PushAppHandler = int (*)(HZN32MID message, HZN32MID body, HZN32MID source);
struct PushAppDefinition {
  const char* applicationId;
  uint32_t code;
  PushAppHandler process;
};
extern const PushAppDefinition gPushAppDefinitions[kPushAppMax];

int PushAppIndex(const char* applicationId);
// Runs the row's handler (it takes over message, body and source).
int PushDispatchApp(int index, HZN32MID message, HZN32MID body, HZN32MID source);
int PushAppDiscard(HZN32MID message, HZN32MID body, HZN32MID source);
int PushAppUserAgent(HZN32MID message, HZN32MID body, HZN32MID source);
int PushAppSia(HZN32MID message, HZN32MID body, HZN32MID source);

// One contact point of a session-initiation body.
struct SiaContact {
  uint8_t bearer;
  uint16_t port;
  std::string address;
};
// Reads a session-initiation body: the contact points to use (after the
// selector rule) and the application id list; false when a field runs past
// the end or the version is 0.
bool SiaParse(const uint8_t* data, uint32_t length, std::vector<SiaContact>* contacts,
              std::string* applicationIds = nullptr);

// The push session as the listener sees it.
struct PushListenerSession {
  uint8_t state;                  // 0 invalid, 2 closing, other open
  uint8_t authorizationRequired;  // set until the gateway authenticated
  uint8_t gatewayAuthenticated;   // the gateway authenticated in this session
  std::string user, password;     // what the gateway must present
  void (*setTimer)(PushListenerSession* session, uint32_t delayMs);
  void* owner;
};

// The listener's answer to one request: the HTTP status (0: the answer
// comes later) with the response headers and body.
struct PushHttpAnswer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string Header(const char* name) const;
};
PushHttpAnswer PushListenerHandle(PushListenerSession* session, const std::string& method, const std::string& path,
                                  const std::vector<std::pair<std::string, std::string>>& headers,
                                  const std::string& body);

// The terminal id text; empty when there is none.
std::string PushTerminalId();
// The capability message as header lines, and its 8-character tag.
std::vector<std::pair<std::string, std::string>> PushCapabilities();
std::string PushCpiTag(const std::vector<std::pair<std::string, std::string>>& capabilities);
