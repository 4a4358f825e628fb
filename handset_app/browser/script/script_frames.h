// The WMLScript browser-library binding: the frames of a running script
// (one per unit in a chain of external calls), loading and access checks,
// the argument text of a page's call, and the library requests the
// interpreter hands back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/browserkit/wmls_vm.h"

inline constexpr int kScriptMaxFrames = 5;
inline constexpr int kScriptErrNoInterpreter = -3;
inline constexpr int kScriptErrArguments = -5;
inline constexpr int kScriptErrAccess = -16;
inline constexpr int kScriptErrNesting = -1;

struct ScriptFrame {
  std::vector<uint8_t> unit;
  bool hasCallText = false;
  std::string callText;
  std::string unitUrl;
  std::string refererUrl;
  std::string cardName;
  int status = 0;
  std::vector<wmls::Value> args;  // of a pending external call
  std::string functionName;
  bool resumed = false;  // the waiting request was served once
  ScriptFrame* child = nullptr;
  ScriptFrame* parent = nullptr;
  std::unique_ptr<wmls::Interpreter> vmHandle;
};

int ScriptFrameNew(ScriptFrame** out, const uint8_t* unit, size_t size, const char* callText, const std::string& unitUrl,
                   const std::string& refererUrl, const std::string& cardName, ScriptFrame* parent);
void ScriptFramesFree(ScriptFrame* frame);
int ScriptFrameLoad(ScriptFrame* frame);
int ScriptFrameCall(ScriptFrame* frame);
int ScriptFrameCallValues(ScriptFrame* frame, const std::string& name, const std::vector<wmls::Value>& values);
int ScriptParseArgs(wmls::Interpreter* vm, const std::string& text, int parameterCount);
int ScriptRun();

// The URL library's parts (RFC 2396 parsing), for the binding and its tests.
bool ScriptUrlValid(const std::string& url);
// A reference resolved against a base (RFC 2396); the reference as it
// stands when either does not parse.
std::string ScriptResolve(const std::string& base, const std::string& ref);
std::string ScriptUrlEscape(const std::string& text, bool* ok);
std::string ScriptUrlUnescape(const std::string& text, bool* ok);
