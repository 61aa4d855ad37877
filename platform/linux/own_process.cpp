#include "own_process.h"

#include <pthread.h>
#include <unistd.h>

// Noted as the program starts, on its main thread, which runs all of Kivmod.
static const pid_t kivmodsProcess = getpid();
static const pthread_t kivmodsRunThread = pthread_self();

bool InKivmodsProcess(void) { return getpid() == kivmodsProcess; }

bool OnKivmodsRunThread(void) { return pthread_equal(pthread_self(), kivmodsRunThread) != 0; }
