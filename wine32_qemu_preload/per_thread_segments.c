/* qemu 7.2 keeps one global descriptor table for all threads of a process, while the kernel gives
 * each thread its own thread-local entries. glibc points %gs at such an entry (its thread data)
 * and Wine points %fs at one (the thread's TEB). Whenever a segment register is loaded again, on
 * return from a signal handler or when Wine restores a thread's context, it takes the base that
 * the newest thread wrote, and the thread goes on with another thread's data: Wine's exceptions
 * crash or hang as soon as a process has had a second thread.
 *
 * Local descriptor table entries are shared by all threads on real systems too, so a thread that
 * owns one keeps its base. Each thread's %gs therefore moves to an entry of its own below 512,
 * the range that Wine leaves free when it finds %gs there. Wine is refused the global entry for
 * %fs (set_thread_area), so it gives each thread a local entry for its TEB as well. */
#if defined(__i386__)

#define _GNU_SOURCE
#include <asm/ldt.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#define FIRST_OWN_ENTRY 1
#define END_OF_OWN_ENTRIES 512 /* Wine's own entries start here */
#define WRITE_LDT 0x11

typedef long (*SyscallFn)(long, ...);
typedef int (*PthreadCreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static SyscallFn realSyscall;
static PthreadCreateFn realPthreadCreate;

static pthread_mutex_t entriesLock = PTHREAD_MUTEX_INITIALIZER;
static unsigned char entryInUse[END_OF_OWN_ENTRIES];
/* Entries are handed out in turn, so that a thread's entry is not reused while it ends. */
static unsigned nextEntry = FIRST_OWN_ENTRY;
static pthread_key_t entryKey;

/* glibc's global entry, which it also takes for every new thread. */
static unsigned short glibcSelector;
/* Held while a thread runs on glibc's global entry to create a thread. */
static pthread_mutex_t createLock = PTHREAD_MUTEX_INITIALIZER;

static unsigned short currentGs(void) {
  unsigned short selector;
  __asm__ volatile("movw %%gs, %0" : "=r"(selector));
  return selector;
}

static void loadGs(unsigned short selector) {
  __asm__ volatile("movw %0, %%gs" : : "r"(selector) : "memory");
}

/* glibc's thread data begins with a pointer to itself, the segment's base. */
static uintptr_t threadDataBase(void) {
  uintptr_t base;
  __asm__ volatile("movl %%gs:0, %0" : "=r"(base));
  return base;
}

static int writeDescriptor(long syscallNumber, int function, unsigned entry, uintptr_t base) {
  struct user_desc descriptor = {0};
  descriptor.entry_number = entry;
  descriptor.base_addr = (unsigned)base;
  descriptor.limit = 0xfffff;
  descriptor.seg_32bit = 1;
  descriptor.limit_in_pages = 1;
  descriptor.useable = 1;
  if (syscallNumber == SYS_modify_ldt) {
    return (int)realSyscall(SYS_modify_ldt, function, &descriptor, sizeof descriptor);
  }
  return (int)realSyscall(SYS_set_thread_area, &descriptor);
}

static void releaseEntry(void* entry) {
  pthread_mutex_lock(&entriesLock);
  entryInUse[(uintptr_t)entry] = 0;
  pthread_mutex_unlock(&entriesLock);
}

/* Moves the calling thread's %gs to a local entry of its own; left as it is when none is free. */
static void moveGsToOwnEntry(void) {
  unsigned entry = 0;
  pthread_mutex_lock(&entriesLock);
  for (unsigned tried = 0; tried < END_OF_OWN_ENTRIES - FIRST_OWN_ENTRY; ++tried) {
    const unsigned candidate = nextEntry;
    nextEntry = nextEntry + 1 < END_OF_OWN_ENTRIES ? nextEntry + 1 : FIRST_OWN_ENTRY;
    if (!entryInUse[candidate]) {
      entryInUse[candidate] = 1;
      entry = candidate;
      break;
    }
  }
  pthread_mutex_unlock(&entriesLock);
  if (entry == 0) return;
  if (writeDescriptor(SYS_modify_ldt, WRITE_LDT, entry, threadDataBase()) != 0) {
    releaseEntry((void*)(uintptr_t)entry);
    return;
  }
  loadGs((unsigned short)(entry << 3 | 7));
  pthread_setspecific(entryKey, (void*)(uintptr_t)entry);
}

__attribute__((constructor)) static void startOnOwnEntries(void) {
  realSyscall = (SyscallFn)dlsym(RTLD_NEXT, "syscall");
  realPthreadCreate = (PthreadCreateFn)dlsym(RTLD_NEXT, "pthread_create");
  if (realSyscall == NULL || realPthreadCreate == NULL) return;
  glibcSelector = currentGs();
  if ((glibcSelector & 4) || pthread_key_create(&entryKey, releaseEntry) != 0) return;
  moveGsToOwnEntry();
  /* Nothing uses %fs before Wine sets it up; with a null %fs Wine asks for a global entry. */
  __asm__ volatile("movw %0, %%fs" : : "r"((unsigned short)0));
}

__attribute__((visibility("default"))) long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  long a[6];
  for (int i = 0; i < 6; ++i) a[i] = va_arg(arguments, long);
  va_end(arguments);
  if (number == SYS_set_thread_area) {
    errno = ENOSYS;
    return -1;
  }
  if (realSyscall == NULL) realSyscall = (SyscallFn)dlsym(RTLD_NEXT, "syscall");
  return realSyscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

struct ThreadStart {
  void* (*routine)(void*);
  void* argument;
  sigset_t signalMask;
};

static void* startOnOwnEntry(void* pointer) {
  struct ThreadStart start = *(struct ThreadStart*)pointer;
  free(pointer);
  moveGsToOwnEntry();
  pthread_sigmask(SIG_SETMASK, &start.signalMask, NULL);
  return start.routine(start.argument);
}

/* glibc derives the new thread's global entry from the creator's %gs, so the creator returns to
 * glibc's entry, rewritten with its own base, for the time of the call; no signal may reload %gs
 * meanwhile, and the new thread starts with signals blocked until it has its own entry. */
__attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                          const pthread_attr_t* attributes,
                                                          void* (*routine)(void*), void* argument) {
  if (realPthreadCreate == NULL) {
    realPthreadCreate = (PthreadCreateFn)dlsym(RTLD_NEXT, "pthread_create");
  }
  const unsigned short own = currentGs();
  struct ThreadStart* start = malloc(sizeof *start);
  if (start == NULL || !(own & 4)) {
    free(start);
    return realPthreadCreate(thread, attributes, routine, argument);
  }
  start->routine = routine;
  start->argument = argument;
  sigset_t all, callerMask;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &callerMask);
  start->signalMask = callerMask;
  pthread_mutex_lock(&createLock);
  int result = EAGAIN;
  if (writeDescriptor(SYS_set_thread_area, 0, glibcSelector >> 3, threadDataBase()) == 0) {
    loadGs(glibcSelector);
    result = realPthreadCreate(thread, attributes, startOnOwnEntry, start);
    loadGs(own);
  }
  pthread_mutex_unlock(&createLock);
  pthread_sigmask(SIG_SETMASK, &callerMask, NULL);
  if (result != 0) free(start);
  return result;
}

#endif
