#include <windows.h>

// Load and unload notifications succeed and set up nothing: module state is all zero at load.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
