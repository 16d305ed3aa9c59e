/* How the SQLite built into the program waits: a sleep of 10 ms, and a write
 * lock that another connection holds for 200 ms, waited out under a busy
 * timeout. Built from the same library as the program (the target
 * scorebridge_sqlite_sleep_check), it prints both times and fails when either
 * takes a whole second's step: what a build without a sub-second sleep does.
 *
 *     scorebridge_sqlite_sleep_check SCRATCH.db
 */
#include <pthread.h>
#include <sqlite3.h>
#include <stdio.h>
#include <time.h>

#ifdef _WIN32
#include <windows.h>
static double now_ms(void) { return (double)GetTickCount64(); }
static void pause_ms(int ms) { Sleep((DWORD)ms); }
#else
static double now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}
static void pause_ms(int ms) {
  struct timespec span = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&span, NULL);
}
#endif

enum { kHeldMs = 200, kSleepLimitMs = 100, kWaitLimitMs = 600 };

static sqlite3* open_scratch(const char* path) {
  sqlite3* db = NULL;
  if (sqlite3_open(path, &db) != SQLITE_OK) {
    fprintf(stderr, "cannot open %s: %s\n", path, sqlite3_errmsg(db));
    sqlite3_close(db);
    return NULL;
  }
  return db;
}

/* The holder's connection, rolled back (its lock let go) after kHeldMs. */
static void* let_go_later(void* holder) {
  pause_ms(kHeldMs);
  sqlite3_exec((sqlite3*)holder, "ROLLBACK", NULL, NULL, NULL);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s SCRATCH.db\n", argv[0]);
    return 2;
  }
  double started = now_ms();
  sqlite3_sleep(10);
  double slept = now_ms() - started;

  sqlite3* holder = open_scratch(argv[1]);
  sqlite3* waiter = open_scratch(argv[1]);
  if (holder == NULL || waiter == NULL ||
      sqlite3_exec(holder, "CREATE TABLE IF NOT EXISTS t(x); BEGIN IMMEDIATE", NULL, NULL, NULL) !=
          SQLITE_OK) {
    return 1;
  }
  sqlite3_busy_timeout(waiter, 5000);
  pthread_t thread;
  started = now_ms();
  if (pthread_create(&thread, NULL, let_go_later, holder) != 0) {
    return 1;
  }
  int status = sqlite3_exec(waiter, "BEGIN IMMEDIATE; ROLLBACK", NULL, NULL, NULL);
  double waited = now_ms() - started;
  pthread_join(thread, NULL);
  sqlite3_close(waiter);
  sqlite3_close(holder);

  printf("sqlite3_sleep(10): %.0f ms; a lock held %d ms: waited %.0f ms\n", slept, kHeldMs, waited);
  if (status != SQLITE_OK) {
    fprintf(stderr, "the waiting connection did not get the lock (status %d)\n", status);
    return 1;
  }
  return slept < kSleepLimitMs && waited < kWaitLimitMs ? 0 : 1;
}
