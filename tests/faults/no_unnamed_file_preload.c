/* Loaded into vok with LD_PRELOAD: the file system offers no file without a name, as FUSE
 * (sshfs), NFS and SMB do not: an open with O_TMPFILE answers EOPNOTSUPP; everything else is
 * as it is. So the private name's way of making a file is taken on any file system. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*OpenAt)(int, const char*, int, ...);

static int OpenUnlessUnnamed(const char* symbol, int dirfd, const char* path, int flags,
                             mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const OpenAt real = (OpenAt)dlsym(RTLD_NEXT, symbol);
    return real(dirfd, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return OpenUnlessUnnamed("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return OpenUnlessUnnamed("openat64", dirfd, path, flags, mode);
}
