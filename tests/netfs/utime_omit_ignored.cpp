// Preloaded into a program, this makes the stamp calls behave as the smbnetfs client does:
// when either time is given as UTIME_OMIT, the call reports success and sets nothing. A program
// that leaves a time out and trusts the result then reports a stamp that was never set.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool OmitsATime(const timespec times[2]) noexcept {
    return times != nullptr && (times[0].tv_nsec == UTIME_OMIT || times[1].tv_nsec == UTIME_OMIT);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int futimens(int fd, const timespec times[2]) noexcept {
    if (OmitsATime(times)) return 0;
    static const auto next = Next<int (*)(int, const timespec*)>("futimens");
    return next(fd, times);
}

extern "C" int utimensat(int directory, const char* path, const timespec times[2], int flags) noexcept {
    if (OmitsATime(times)) return 0;
    static const auto next = Next<int (*)(int, const char*, const timespec*, int)>("utimensat");
    return next(directory, path, times, flags);
}
