// Functions of the platform the handset descends from that this system
// does not contain: empty stand-ins, so that their callers stay as they
// are. They return 0, a null pointer or their first argument.
#include <cstdint>
#include <cstdio>

extern "C" {

int LnkStubNotify(void) { return 0; }
void* LnkStubGetFieldPtr(void) { return nullptr; }
int LnkStubCheck(void) { return 0; }
int LnkStubReadParam(void) { return 0; }
int LnkStubReadParam2(void) { return 0; }
int LnkStubWriteParam(void) { return 0; }
const char* LnkStubGetText(void) { return nullptr; }
const char* LnkStubGetText2(void) { return nullptr; }
int LnkStubGetStatus(void) { return 0; }
void* LnkStubPassPointer(void* p) { return p; }
uintptr_t LnkStubPassArgs(uintptr_t first, uintptr_t) { return first; }
void* LnkStubPassObject(void* first) { return first; }
void* LnkStubPassObject2(void* first, void*) { return first; }
uintptr_t LnkStubPassValue(uintptr_t value) { return value; }

// Exported: nobody in this system resolves names this way.
__attribute__((visibility("default"))) int __res_search(const char*, int, int, unsigned char*,
                                                         int) {
  return 0;
}

// Never called: the instance starts of the platform's AT-command modules.
void atp1_100InitInstance(void) {
  printf("entered %s, %s, %d\n", "kld_main/srce/linksv", "atp1_100InitInstance", 0);
}
void atpctm1_0InitInstance(void) {
  printf("entered %s, %s, %d\n", "kld_main/srce/linksv", "atpctm1_0InitInstance", 0);
}

}  // extern "C"
