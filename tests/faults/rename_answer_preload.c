/* Loaded into vok with LD_PRELOAD (after no_unnamed_file_preload, so that the private file's
 * rename is what places): a rename whose answer is lost on its way back from a file server.
 * RENAME_ANSWER says what the first renameat2() with flags does:
 *   made-eio          makes the rename, answers EIO;
 *   made-deleted-eio  makes the rename, deletes the new name (another machine's node acted on it
 *                     at once), answers EIO;
 *   refused-eio       makes nothing, answers EIO.
 * Every later rename is made as it is asked. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int renamed;

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned int flags) {
    int (*real)(int, const char*, int, const char*, unsigned int) =
        (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    const char* answer = getenv("RENAME_ANSWER");
    if (answer == NULL || flags == 0 || renamed++ > 0) {
        return real(olddirfd, oldpath, newdirfd, newpath, flags);
    }
    if (strcmp(answer, "refused-eio") != 0) {
        if (real(olddirfd, oldpath, newdirfd, newpath, flags) != 0) return -1;
        if (strcmp(answer, "made-deleted-eio") == 0 && unlinkat(newdirfd, newpath, 0) != 0) {
            perror("rename_answer_preload");
        }
    }
    errno = EIO;
    return -1;
}
