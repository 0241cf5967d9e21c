/* Loaded into vok with LD_PRELOAD: a link whose answer does not say what the server did, as
 * sshfs gives it when another machine deletes the new name right after the link (the look-up
 * that follows the link then finds nothing and the link answers ENOENT). LINK_ANSWER says what
 * the first linkat() does:
 *   made-enoent          makes the link, answers ENOENT;
 *   made-deleted-enoent  makes the link, deletes the new name (the other machine), answers ENOENT;
 *   made-eio             makes the link, answers EIO (the answer lost on the way);
 *   refused-eio          makes nothing, answers EIO;
 *   taken-eperm          makes nothing, another machine makes the name (a file holding
 *                        "another machine's\n"), answers EPERM, as sshfs answers a link onto a
 *                        name its client took for missing;
 *   taken-deleted-eperm  the same, and the other machine's file deleted again (a node acted on
 *                        it) before the answer;
 *   refused-eperm        makes nothing, answers EPERM, at every link (smbnetfs links nothing).
 * renameat2() with flags answers EINVAL, and an open of a file without a name (O_TMPFILE)
 * EOPNOTSUPP, as sshfs does, so that the link of a private file is what places; with
 * LINK_ANSWER_UNNAMED set, the file without a name is made, and its link is the one answered. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int linked;

static int RefusedUnnamed(int flags) {
    if ((flags & O_TMPFILE) != O_TMPFILE || getenv("LINK_ANSWER_UNNAMED") != NULL) return 0;
    errno = EOPNOTSUPP;
    return 1;
}

/* The open of the symbol named, unless it is of a file without a name and refused. */
static int OpenUnlessRefused(const char* symbol, int dirfd, const char* path, int flags,
                             mode_t mode) {
    if (RefusedUnnamed(flags)) return -1;
    int (*real)(int, const char*, int, ...) =
        (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, symbol);
    return real(dirfd, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return OpenUnlessRefused("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return OpenUnlessRefused("openat64", dirfd, path, flags, mode);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned int flags) {
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    int (*real)(int, const char*, int, const char*, unsigned int) =
        (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    int (*real)(int, const char*, int, const char*, int) =
        (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
    const char* answer = getenv("LINK_ANSWER");
    if (answer != NULL && strcmp(answer, "refused-eperm") == 0) {
        errno = EPERM;
        return -1;
    }
    if (answer == NULL || linked++ > 0) return real(olddirfd, oldpath, newdirfd, newpath, flags);
    if (strcmp(answer, "refused-eio") == 0) {
        errno = EIO;
        return -1;
    }
    if (strncmp(answer, "taken-", 6) == 0) {
        static const char kOther[] = "another machine's\n";
        /* Made by mknodat, so that a trace of vok's creating opens does not show it. */
        const int fd = mknodat(newdirfd, newpath, S_IFREG | 0666, 0) == 0
                           ? openat(newdirfd, newpath, O_WRONLY | O_CLOEXEC)
                           : -1;
        if (fd >= 0) {
            if (write(fd, kOther, sizeof kOther - 1) < 0) perror("link_answer_preload");
            close(fd);
        }
        if (strcmp(answer, "taken-deleted-eperm") == 0) unlinkat(newdirfd, newpath, 0);
        errno = EPERM;
        return -1;
    }
    if (real(olddirfd, oldpath, newdirfd, newpath, flags) != 0) return -1;
    if (strcmp(answer, "made-deleted-enoent") == 0) unlinkat(newdirfd, newpath, 0);
    errno = strcmp(answer, "made-eio") == 0 ? EIO : ENOENT;
    return -1;
}
