/* Loaded into bbshost with LD_PRELOAD: plays a file server's answer lost in flight. The first
 * call named by LOST_ANSWER_CALL ("unlinkat": the delete of a claim; "renameat": the claim, a
 * rename to a name that begins with ".claimed-") is made at the server (in its own directory,
 * LOST_ANSWER_SERVER_DIR, so that this machine's client hears nothing of it, as when the answer
 * is lost), or not made with LOST_ANSWER_MADE=0; then the connection to the server is closed
 * (the process LOST_ANSWER_KILL, the mount's ssh client, is killed) and the call answers EIO,
 * as a client whose connection dropped before the answer came does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int done;

static const char* BaseName(const char* path) {
    const char* last = strrchr(path, '/');
    return last != NULL ? last + 1 : path;
}

/* Whether this call is the one whose answer is lost. */
static int Loses(const char* call, const char* claimPath) {
    const char* wanted = getenv("LOST_ANSWER_CALL");
    return !done && wanted != NULL && strcmp(wanted, call) == 0 &&
           strncmp(BaseName(claimPath), ".claimed-", 9) == 0;
}

static int Made(void) {
    const char* made = getenv("LOST_ANSWER_MADE");
    return made == NULL || strcmp(made, "0") != 0;
}

/* The name in the server's own directory. */
static const char* AtServer(char* buffer, const char* path) {
    const char* server = getenv("LOST_ANSWER_SERVER_DIR");
    snprintf(buffer, PATH_MAX, "%s/%s", server != NULL ? server : ".", BaseName(path));
    return buffer;
}

static int Lose(void) {
    const char* victim = getenv("LOST_ANSWER_KILL");
    done = 1;
    if (victim != NULL && atol(victim) > 1) kill((pid_t)atol(victim), SIGKILL);
    errno = EIO;
    return -1;
}

int unlinkat(int dirfd, const char* path, int flags) {
    int (*real)(int, const char*, int) = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
    if (!Loses("unlinkat", path)) return real(dirfd, path, flags);
    char at[PATH_MAX];
    if (Made()) unlink(AtServer(at, path));
    return Lose();
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
    int (*real)(int, const char*, int, const char*) =
        (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    if (!Loses("renameat", newpath)) return real(olddirfd, oldpath, newdirfd, newpath);
    char from[PATH_MAX], to[PATH_MAX];
    if (Made()) rename(AtServer(from, oldpath), AtServer(to, newpath));
    return Lose();
}
