/* qemu 7.2 leaves the trap number of a fault's signal context at -1. Wine reads that number to
 * tell a page fault from other faults, so it reports every access violation as an illegal
 * instruction, and neither a test's exception handler nor Wine's own guard pages work. Wine's
 * SIGSEGV handler is therefore called through a wrapper that first sets the trap number to 14
 * (page fault), as the kernel does for a real one. */
#if defined(__i386__)

#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stddef.h>
#include <ucontext.h>

#define PAGE_FAULT_TRAP 14

typedef int (*SigactionFn)(int, const struct sigaction*, struct sigaction*);
typedef void (*SiginfoHandler)(int, siginfo_t*, void*);

/* Wine's own handler; set before the wrapper is installed, so the wrapper always finds it. */
static volatile SiginfoHandler segvHandler;

static void segvWrapper(int signal, siginfo_t* info, void* context) {
  ucontext_t* uc = context;
  if (uc != NULL && uc->uc_mcontext.gregs[REG_TRAPNO] == -1) {
    uc->uc_mcontext.gregs[REG_TRAPNO] = PAGE_FAULT_TRAP;
  }
  segvHandler(signal, info, context);
}

__attribute__((visibility("default"))) int sigaction(int signal, const struct sigaction* action,
                                                     struct sigaction* old) {
  static SigactionFn real;
  if (real == NULL) real = (SigactionFn)dlsym(RTLD_NEXT, "sigaction");
  const int wraps = signal == SIGSEGV && action != NULL && (action->sa_flags & SA_SIGINFO) &&
                    action->sa_sigaction != NULL;
  const SiginfoHandler before = segvHandler;
  struct sigaction wrapped;
  if (wraps) {
    wrapped = *action;
    segvHandler = action->sa_sigaction;
    wrapped.sa_sigaction = segvWrapper;
    action = &wrapped;
  }
  const int result = real(signal, action, old);
  /* Whoever asks sees the handler they installed, not the wrapper. */
  if (result == 0 && old != NULL && signal == SIGSEGV && (old->sa_flags & SA_SIGINFO) &&
      old->sa_sigaction == segvWrapper) {
    old->sa_sigaction = before;
  }
  return result;
}

#endif
