/* Loaded into bbshost with LD_PRELOAD: plays a node that ends (SIGKILL) right after it has
 * claimed a semaphore, and another machine that stamped the semaphore anew just before the
 * claim. The first renameat() to a name that begins with ".claimed-" first sets the file's
 * modification time to CLAIM_RESTAMP (seconds since 1970), when given, then renames, then
 * the process kills itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
    int (*real)(int, const char*, int, const char*) =
        (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    const char* last = strrchr(newpath, '/');
    const int claim = strncmp(last != NULL ? last + 1 : newpath, ".claimed-", 9) == 0;
    const char* restamp = getenv("CLAIM_RESTAMP");
    if (claim && restamp != NULL) {
        const struct timespec times[2] = {{atol(restamp), 0}, {atol(restamp), 0}};
        utimensat(olddirfd, oldpath, times, AT_SYMLINK_NOFOLLOW);
    }
    const int result = real(olddirfd, oldpath, newdirfd, newpath);
    if (claim && result == 0) raise(SIGKILL);
    return result;
}
