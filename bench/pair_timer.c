/* Times two commands pair by pair: the first, then the second, RUNS times over
 * after one unmeasured pair, each with standard output thrown away, so that
 * whatever else the machine does weighs on both alike. Prints the median wall
 * time of each in milliseconds and the median of the pairs' ratios
 * (first / second), on one line:
 *   pair_timer RUNS FIRST... -- SECOND...
 *   => "12.345 11.111 1.111" */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { MAX_RUNS = 1000 };

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* Milliseconds the command took, or a negative number when it could not run. */
static double TimeOnce(char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child;
  double start = Now();
  int failed = posix_spawn(&child, argv[0], &actions, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    fprintf(stderr, "pair_timer: cannot run %s: %s\n", argv[0], strerror(failed));
    return -1;
  }
  int status;
  if (waitpid(child, &status, 0) < 0) return -1;
  double took = Now() - start;
  if (WIFSIGNALED(status)) {
    fprintf(stderr, "pair_timer: %s ended by signal %d\n", argv[0], WTERMSIG(status));
    return -1;
  }
  return took;
}

static int Ascending(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double Median(double* values, int count) {
  qsort(values, (size_t)count, sizeof *values, Ascending);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char** argv) {
  int runs = argc > 1 ? atoi(argv[1]) : 0;
  int split = 2;
  while (split < argc && strcmp(argv[split], "--") != 0) ++split;
  if (runs < 1 || runs > MAX_RUNS || split == 2 || split + 1 >= argc) {
    fputs("usage: pair_timer RUNS FIRST... -- SECOND...\n", stderr);
    return 2;
  }
  argv[split] = NULL;
  char** first = argv + 2;
  char** second = argv + split + 1;
  static double firstTimes[MAX_RUNS], secondTimes[MAX_RUNS], ratios[MAX_RUNS];
  for (int i = -1; i < runs; ++i) {
    double a = TimeOnce(first), b = TimeOnce(second);
    if (a < 0 || b < 0) return 1;
    if (i < 0) continue;
    firstTimes[i] = a;
    secondTimes[i] = b;
    ratios[i] = a / b;
  }
  printf("%.3f %.3f %.3f\n", Median(firstTimes, runs), Median(secondTimes, runs),
         Median(ratios, runs));
  return 0;
}
