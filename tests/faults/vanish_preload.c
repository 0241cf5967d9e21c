/* Loaded into vok with LD_PRELOAD: plays another machine that deletes a file just before vok
 * opens it. The first VANISH_TIMES opens without O_CREAT of a path whose last component is
 * VANISH_NAME unlink that path first, so the open finds nothing there. Opens through open(),
 * open64() and openat2 (which the C library reaches only through syscall()) count. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int vanished;

static void MaybeVanish(const char* path, int flags) {
    const char* name = getenv("VANISH_NAME");
    const char* times = getenv("VANISH_TIMES");
    if (name == NULL || path == NULL || (flags & O_CREAT) != 0) return;
    if (vanished >= (times != NULL ? atoi(times) : 1)) return;
    const char* last = strrchr(path, '/');
    if (strcmp(last != NULL ? last + 1 : path, name) != 0) return;
    ++vanished;
    unlink(path);
}

static mode_t ModeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    MaybeVanish(path, flags);
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    MaybeVanish(path, flags);
    int (*real)(const char*, int, ...) =
        (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    return real(path, flags, mode);
}

long syscall(long number, ...) {
    va_list arguments;
    va_start(arguments, number);
    /* syscall() passes up to six arguments in registers: all six are taken and passed on. */
    long a[6];
    for (int i = 0; i < 6; ++i) a[i] = va_arg(arguments, long);
    va_end(arguments);
    if (number == SYS_openat2) {
        const struct open_how* how = (const struct open_how*)a[2];
        MaybeVanish((const char*)a[1], how != NULL ? (int)how->flags : 0);
    }
    long (*real)(long, ...) = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
