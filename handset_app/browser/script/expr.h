// The page expression language of built-in and trusted pages: store keys,
// page aliases, character escapes, string and integer operators, and
// vectors that counts and loops run over. Results are texts; booleans are
// "true" and "false", integers decimal texts.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"

inline constexpr int kWMOrderNone = 0;
inline constexpr int kWMOrderScalar = 1;
inline constexpr int kWMOrderVector = 2;

// What an expression is evaluated against: the open compiled page (its
// alias elements), the page's variables ("wml:variable." keys) and the
// dialog data the dialog operators hand on.
struct ExprContext {
  HZN32MID deck = kNoMID;
  HZN32MID variables = kNoMID;
  HZN32MID dialog = kNoMID;
};

// The answers of the dialog pages the operators pass on (request-manager
// retry and cancel, the secure-transition prompt, navigation prompts);
// the navigation layer installs them. Each gets the argument read as an
// integer; 1 when the answer was taken.
struct ExprDialogOps {
  int (*RequestCancel)(const ExprContext* context, int32_t answer) = [](const ExprContext*, int32_t) { return 1; };
  int (*RequestRetry)(const ExprContext* context, int32_t answer) = [](const ExprContext*, int32_t) { return 1; };
  int (*GoSecure)(const ExprContext* context, int32_t answer) = [](const ExprContext*, int32_t) { return 1; };
  int (*NavDialogPrompt)(const ExprContext* context, int32_t answer) = [](const ExprContext*, int32_t) { return 1; };
};
void ExprInstallDialogOps(const ExprDialogOps& ops);
const ExprDialogOps& ExprGetDialogOps();

// One operator record: name, token kind, order and its function (the
// arguments as raw texts; appends the result, false on failure). A vector
// operator counts and gives its elements instead.
struct ExprOperator {
  const char* name;
  int kind;
  int order;
  bool (*scalar)(const ExprContext* context, const std::string* args, std::string* out);
  int32_t (*vectorCount)(const ExprContext* context, const std::string* args);
  bool (*vectorElement)(const ExprContext* context, const std::string* args, int32_t index, std::string* out);
};
extern const ExprOperator FlaxUnaries[8];
extern const ExprOperator FlaxBinaries[15];
extern const ExprOperator FlaxTernaries[1];

// The result as a new handle, or kNoMID when the expression fails. A
// plain text comes back as the same handle with one use added.
HZN32MID ExprEvaluate(const ExprContext* context, HZN32MID text);
// 1 when the evaluated text is a number (nonzero, or beginning with "0").
int ExprEvalInt(const ExprContext* context, HZN32MID text, int32_t* value);
// The elements of the vector a text denotes (0 when none).
int32_t ExprVectorCount(const ExprContext* context, HZN32MID text);
HZN32MID ExprVectorElement(const ExprContext* context, HZN32MID text, int32_t index);
// Replaces every {name} outside quotes with value; kNoMID (the handle
// released) when nothing was replaced.
HZN32MID ExprSubstitute(HZN32MID text, const char* name, const char* value);
// A text that evaluates back to itself (the input released).
HZN32MID ExprEncodeVisual(HZN32MID text);
// Empties the alias cache.
void ExprCacheReset();
// Appends a decimal number to a growable byte buffer handle.
HZN32MID ExprAppendInt(HZN32MID buffer, int32_t value);

// The same operations on texts.
namespace expr {
// The elements one walk over a vector visits at most (a range may count
// up to 2^31 of them).
inline constexpr int32_t kMaxVectorWalk = 4096;
bool NeedsEvaluation(const std::string& text);
bool Evaluate(const ExprContext* context, const std::string& text, std::string* out);
bool EvalInt(const ExprContext* context, const std::string& text, int32_t* value);
int32_t VectorCount(const ExprContext* context, const std::string& text);
bool VectorElement(const ExprContext* context, const std::string& text, int32_t index, std::string* out);
std::string EncodeVisual(const std::string& text);
// 1 when a store key may be read by an expression: never the credentials
// ("auth:" keys, the push gateways' passwords).
bool KeyReadable(const std::string& key);
}  // namespace expr
