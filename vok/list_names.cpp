#include "vok/list_names.h"

#include <cstring>

#include "vok/console_presentation.h"
#include "vok/listfile_reader.h"
#include "vok/vok_run_state.h"

std::uint8_t ReadListLine() {
    std::uint16_t count = ReadListPiece(vokRun.listfile, vokRun.nameBuffer, sizeof vokRun.nameBuffer);
    if (count == 0) {
        return 0;
    }
    // A NUL byte would end the name early and so name some other file; even as the last
    // character of a piece it is no part of a name.
    if (std::memchr(vokRun.nameBuffer, '\0', count) != nullptr) {
        return 0;
    }
    return IsAcceptableLine(vokRun.nameBuffer);
}

std::uint8_t NextListName() {
    if (!vokRun.listMode) {
        return 0;
    }
    if (ReadListLine()) {
        return 1;
    }
    // A list that could not be read to its end is no success, unlike one that ends at an
    // unacceptable line.
    if (vokRun.listfile.failed) {
        ShowListfileErrorAndExit();
    }
    return 0;
}
