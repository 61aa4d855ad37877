#include "own_process.h"

#include <pthread.h>
#include <unistd.h>

// Noted as the program starts, on its main thread, which runs all of Kivmod.
static const pid_t KIVMODS_PROCESS = getpid();
static const pthread_t KIVMODS_RUN_THREAD = pthread_self();

bool InKivmodsProcess(void) { return getpid() == KIVMODS_PROCESS; }

bool OnKivmodsRunThread(void) { return pthread_equal(pthread_self(), KIVMODS_RUN_THREAD) != 0; }
