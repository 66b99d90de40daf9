#include <windows.h>

// C linkage, so that the runtime's library entry calls this one and not a default of its own.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

// Load and unload notifications succeed and set up nothing: module state is all zero at load.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
