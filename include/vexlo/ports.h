/* The machine's serial ports, and the loader of the parallel-port library inpout32.DLL.
 *
 * Threads: nothing here takes a lock. The port table and the library state are written by the
 * port operations and by KPX_RS232CloseAll, which the host's Stopped call runs on its own thread.
 * A racing use sees a port either open or not open and never crashes the module, but user logic
 * must not use a port, call loadInpOut32 or call through the library's entries while the host
 * stops the module: a transfer that waits when its port is closed ends with an error, but one
 * that begins just as the port closes may reach a handle that already belongs to someone else.
 * Set the hooks before ports are used from other threads. */
#ifndef VEXLO_PORTS_H
#define VEXLO_PORTS_H

#include "abi.h"

VEXLO_EXTERN_C_BEGIN

/* Serial ports 1 to 255. Every operation returns 1 for success and 0 for failure, and prints
 * the reason for a failure in the host's output window. */
/* A second open of an open port fails, as the device is held exclusively, and leaves the port
 * not open like any failed open; its device is released. */
int32_t KPX_RS232Open(int32_t port);
int32_t KPX_RS232Close(int32_t port);
void KPX_RS232CloseAll(void);
/* KPX_RS232ConfigTimeout with a timeout of 10 ms. */
int32_t KPX_RS232Config(int32_t port, uint32_t baudRate, int32_t dataBits, int32_t stopBits,
                        int32_t parity);
/* stopBits: 0 one, 1 one and a half, 2 two. parity: 0 none, 1 odd, 2 even, 3 mark, 4 space.
 * A transfer returns once its whole count has moved or timeoutMs has passed since it began;
 * timeoutMs 0 waits for the whole count, until the line hangs up or the port is closed (as the
 * host's stop does): a peer that only lets go of its end leaves the line up. A failed
 * configuration closes the port. */
int32_t KPX_RS232ConfigTimeout(int32_t port, uint32_t baudRate, int32_t dataBits, int32_t stopBits,
                               int32_t parity, uint32_t timeoutMs);
enum { KPX_RS232_HANDSHAKE_RTS = 128 };
/* Mode 128 switches on RTS handshake with the given limits and characters; other modes change
 * nothing. A failure to read or write the line state closes the port. */
int32_t KPX_RS232SetHandshake(int32_t port, int32_t mode, int32_t xonLimit, int32_t xoffLimit,
                              int32_t xonChar, int32_t xoffChar);
/* A send that moves fewer than count bytes before the timeout fails: it prints the counts asked
 * and written, and calls the error hook with KPX_RS232_ERROR_SEND. */
int32_t KPX_RS232Send(int32_t port, const void* data, uint32_t count);
int32_t KPX_RS232Write(int32_t port, const void* data, uint32_t count);
/* Sends the low 8 bits of value. */
int32_t KPX_RS232WriteByte(int32_t port, int32_t value);
/* Reads up to count bytes; when fewer arrive before the timeout, a 0 byte follows them. */
int32_t KPX_RS232Receive(int32_t port, void* buffer, uint32_t count);
/* Always 0. */
int32_t KPX_RS232Reserved(int32_t first, int32_t second, int32_t third);

/* Hooks that user logic may set; each is called only when set. The send hook gets the count
 * written, also when a send falls short; the receive hook gets the count requested. Error kinds: */
enum { KPX_RS232_ERROR_SEND = 1, KPX_RS232_ERROR_RECEIVE = 2 };
typedef void (*KPX_RS232SendHook)(int32_t port, const void* data, uint32_t count);
typedef void (*KPX_RS232ReceiveHook)(int32_t port, void* buffer, uint32_t count);
typedef void (*KPX_RS232ErrorHook)(int32_t port, int32_t kind);
extern KPX_RS232SendHook KPX_RS232OnSend;
extern KPX_RS232ReceiveHook KPX_RS232OnReceive;
/* Called after the failure has been reported. */
extern KPX_RS232ErrorHook KPX_RS232OnError;

/* The parallel-port library, loaded from the directory of the host's executable. */
#if defined(_WIN32) && !defined(_WIN64)
#define VEXLO_INPOUT_CALL __stdcall
#else
#define VEXLO_INPOUT_CALL
#endif
typedef void(VEXLO_INPOUT_CALL* Out32Function)(short port, short data);
typedef short(VEXLO_INPOUT_CALL* Inp32Function)(short port);
typedef int(VEXLO_INPOUT_CALL* IsInpOutDriverOpenFunction)(void);

/* Loads the library once and resolves its three exports; a missing library is reported once per
 * module lifetime. Test an entry before calling through it. */
void loadInpOut32(void);
/* Empties the entries and releases the library; the next load starts afresh. The host's Stopped
 * call does this too. */
void unloadInpOut32(void);
/* 1 while the library is loaded, else 0. */
int isInpOut32Loaded(void);
/* The library's exports as resolved by the last load: null before it, after an unload, and for an
 * export that the library lacks. A library without IsInpOutDriverOpen is asked for all three again
 * at each load. */
Out32Function getOut32Entry(void);
Inp32Function getInp32Entry(void);
IsInpOutDriverOpenFunction getIsInpOutDriverOpenEntry(void);

VEXLO_EXTERN_C_END

#endif
