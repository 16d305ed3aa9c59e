/* A disk whose every sync takes a while, for scripts/bench: preloaded
 * (LD_PRELOAD) into a program, it makes each fsync and fdatasync last at
 * least SCOREBRIDGE_SYNC_DELAY_US microseconds more, as on a hard disk or a
 * USB stick, and counts them. At exit the count is added as a line to the
 * file named by SCOREBRIDGE_SYNC_COUNT_FILE, if set. Wine's processes take it
 * too, so the Windows build's syncs (FlushFileBuffers) are delayed and
 * counted alike. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static atomic_long sync_count;
static long delay_us = -1;

static void wait_like_a_disk(void) {
  if (delay_us < 0) {
    const char* text = getenv("SCOREBRIDGE_SYNC_DELAY_US");
    delay_us = text != NULL ? atol(text) : 0;
  }
  atomic_fetch_add(&sync_count, 1);
  if (delay_us <= 0) return;
  struct timespec left = {delay_us / 1000000, (delay_us % 1000000) * 1000};
  while (nanosleep(&left, &left) != 0) {
  }
}

typedef int (*SyncFunction)(int);

/* The next definition of `name`: libc's. Copied out of dlsym's object
 * pointer, which ISO C does not convert to a function pointer. */
static SyncFunction next_sync(const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  SyncFunction function = NULL;
  memcpy(&function, &found, sizeof function);
  return function;
}

int fsync(int fd) {
  static SyncFunction real;
  if (real == NULL) real = next_sync("fsync");
  wait_like_a_disk();
  return real(fd);
}

int fdatasync(int fd) {
  static SyncFunction real;
  if (real == NULL) real = next_sync("fdatasync");
  wait_like_a_disk();
  return real(fd);
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("SCOREBRIDGE_SYNC_COUNT_FILE");
  const long count = atomic_load(&sync_count);
  if (path == NULL || count == 0) return;
  FILE* out = fopen(path, "a");
  if (out == NULL) return;
  fprintf(out, "%ld\n", count);
  fclose(out);
}
