#include "nodrix/decide_logoff.h"

#include "nodrix/build_path.h"
#include "nodrix/semaphore_checks.h"
#include "nodrix/settings.h"
#include "platform/host/module/host_services.h"

namespace {

// checkedName names the semaphore that caused the logoff; its path was built when it was found,
// so it fits the path buffer.
void LogCallerOff() {
    HostLogoffStart("NODRIX", "");
    const char* path = BuildPath(HostPath(), settings.checkedName);
    HostLog(0, "%s logged out, [%s] found!", HostCallerName(), path != nullptr ? path : "");
    HostLogoffFinish();
}

}  // namespace

void DecideLogoff() {
    // A fresh tmp semaphore logs off only the caller whose call managed to delete it.
    if (CheckTmpSemaphore(settings.semaName) != 0 && RemoveSemaphore(settings.semaName) != 0) {
        LogCallerOff();
        return;
    }
    if (CheckStaticSemaphore(settings.staticSemaName) != 0) {
        LogCallerOff();
    }
}
