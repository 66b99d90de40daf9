/* A stand-in for the parallel-port library: Out32 remembers the last data written and Inp32
 * answers it plus the port, so a test sees whether a load is fresh and arguments arrive. */
#if defined(_WIN32)
#define STANDIN_EXPORT __declspec(dllexport)
#else
#define STANDIN_EXPORT __attribute__((visibility("default")))
#endif
#if defined(_WIN32) && !defined(_WIN64)
#define STANDIN_CALL __stdcall
#else
#define STANDIN_CALL
#endif

static short lastData;

STANDIN_EXPORT void STANDIN_CALL Out32(short port, short data) {
  (void)port;
  lastData = data;
}

STANDIN_EXPORT short STANDIN_CALL Inp32(short port) {
  return (short)(lastData + port);
}

#if !defined(STANDIN_WITHOUT_DRIVER_CHECK)
STANDIN_EXPORT int STANDIN_CALL IsInpOutDriverOpen(void) {
  return 1;
}
#endif
