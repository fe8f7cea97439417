// Threads as kernel/hardware.cpp starts them, for the programs that link
// some panel modules without the hardware start-up (the support library
// lends it only to them: a program with hardware.cpp has its own).
// Declared here as in kernel/hardware.h, which needs a model.
#include <pthread.h>

#include <cstddef>

int thread_create(pthread_t* th, int isdetach, size_t stacksize, void* (*func)(void*), void* arg) {
    pthread_attr_t attr;
    int err = pthread_attr_init(&attr);
    if (err != 0) return err;
    if (isdetach) err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (err == 0) err = pthread_attr_setstacksize(&attr, stacksize);
    if (err == 0) err = pthread_create(th, &attr, func, arg);
    pthread_attr_destroy(&attr);
    return err;
}
