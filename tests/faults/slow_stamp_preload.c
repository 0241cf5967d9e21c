/* Loaded into vok with LD_PRELOAD: holds the stamping of a file (futimens) up, so that a test
 * can end vok while the file it is making is still its private file. Each call first creates
 * the file SLOW_STAMP_STARTED, then waits until the file SLOW_STAMP_GO exists, then stamps. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int futimens(int fd, const struct timespec times[2]) {
    int (*real)(int, const struct timespec*) =
        (int (*)(int, const struct timespec*))dlsym(RTLD_NEXT, "futimens");
    const char* started = getenv("SLOW_STAMP_STARTED");
    const char* go = getenv("SLOW_STAMP_GO");
    if (started != NULL) close(open(started, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    const struct timespec pause = {0, 1000 * 1000};
    while (go != NULL && access(go, F_OK) != 0) nanosleep(&pause, NULL);
    return real(fd, times);
}
