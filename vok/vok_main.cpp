#include "vok/vok_main.h"

#include <cstring>

#include "platform/dos/dos_services.h"
#include "vok/console_presentation.h"
#include "vok/exit_codes.h"
#include "vok/list_names.h"
#include "vok/listfile_reader.h"
#include "vok/masked_name.h"
#include "vok/name_processing.h"
#include "vok/shifted_stamp.h"
#include "vok/upper_case.h"
#include "vok/vok_run_state.h"

namespace {

// Read only with sharing deny-none, so other programs may keep the listfile open.
constexpr std::uint8_t kListfileOpenMode = dos::kAccessRead | dos::kShareDenyNone;

void StopOnUnusableTime(ShiftedStampResult result) {
    switch (result) {
        case ShiftedStampResult::kReady:
            return;
        case ShiftedStampResult::kClockUnusable:
            ShowStampProblemAndExit(" * the current date and time cannot be read as a stamp * ");
        case ShiftedStampResult::kShiftOutOfRange:
            ShowStampProblemAndExit(" * the shifted time cannot be stamped * ");
    }
}

// Enters list mode on the listfile named after the '@' and reads its first line into the
// name buffer; ends the program with code 100 when either fails.
void StartListMode(const char* listfileName) {
    vokRun.listMode = 1;
    std::size_t shown = std::strlen(listfileName);
    if (shown > kListfileNameSize - 1) {
        shown = kListfileNameSize - 1;
    }
    std::memcpy(vokRun.listfileName, listfileName, shown);
    vokRun.listfileName[shown] = '\0';
    // Only the name as shown: the error line must not move the cursor.
    MaskControlBytes(vokRun.listfileName);
    dos::Handle handle = 0;
    if (dos::OpenFile(listfileName, kListfileOpenMode, handle) != dos::kSuccess) {
        ShowHelpAndExit(kExitListfileUnusable);
    }
    StartReaderOnHandle(vokRun.listfile, handle);
    if (!ReadListLine()) {
        ShowHelpAndExit(kExitListfileUnusable);
    }
}

}  // namespace

int VokMain(int argc, char** argv) {
    ShowBanner();
    if (argc != 3) {
        ShowHelpAndExit(kExitWrongCommandLine);
    }
    StopOnUnusableTime(ComputeShiftedStamp(ParseMinutes(argv[2])));
    char* nameArgument = argv[1];
    UpperCaseName(nameArgument);
    if (nameArgument[0] == '@') {
        // The listfile is opened by its whole name, straight from the argument.
        StartListMode(nameArgument + 1);
    } else if (MaskControlBytes(nameArgument)) {
        // A line feed or another control byte would name some other file (the line end of a
        // listfile line is cut off), or move the cursor and fake another outcome on the
        // screen: the name is neither touched nor created, and is shown with '?' for each.
        ReportNamedFile(Outcome::failed, nameArgument, "");
        return kExitDone;
    } else if (std::strlen(nameArgument) < sizeof vokRun.nameBuffer) {
        std::memcpy(vokRun.nameBuffer, nameArgument, std::strlen(nameArgument) + 1);
    } else {
        // Too long for the name buffer: nothing is opened, and the name is shown as given.
        ReportNamedFile(Outcome::failed, nameArgument, "");
        return kExitDone;
    }
    do {
        ProcessName();
    } while (NextListName());
    if (vokRun.listMode) {
        // The listfile was only read: its close has nothing to report.
        static_cast<void>(dos::CloseFile(vokRun.listfile.handle));
    }
    return kExitDone;
}
