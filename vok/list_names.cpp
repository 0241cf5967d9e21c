#include "vok/list_names.h"

#include "vok/listfile_reader.h"
#include "vok/vok_run_state.h"

std::uint8_t ReadListLine() {
    if (ReadListPiece(vokRun.listfile, vokRun.nameBuffer, sizeof vokRun.nameBuffer) == 0) {
        return 0;
    }
    return IsAcceptableLine(vokRun.nameBuffer);
}

std::uint8_t NextListName() {
    if (!vokRun.listMode) {
        return 0;
    }
    return ReadListLine();
}
