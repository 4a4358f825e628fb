// The window manager's tables rendered from data/browser at build time.
#pragma once

struct UIKitText {
  int id;
  const char* text;
};
// Sorted by id.
extern const UIKitText kUIKitTexts[];
extern const int kUIKitTextCount;

struct UIValidforObject {
  int prefix;  // 1: every object whose name begins with the text
  const char* name;
};
extern const UIValidforObject kUIValidforObjects[];
extern const int kUIValidforObjectCount;

struct UIMenuItem {
  const char* address;
  const char* icon;
  int label;  // resource id
};
extern const UIMenuItem kUIBrowserMenu[];
extern const int kUIBrowserMenuCount;
