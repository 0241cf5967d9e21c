// The listfile reader, over bytes in memory and over the same bytes in a file read through a
// DOS handle, against a plain model of the listfile rules: carriage returns dropped, a Ctrl-Z
// ends the text, a piece ends after its line feed or at its length limit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness/fuzz_check.h"
#include "fuzz/harness/fuzz_entries.h"
#include "platform/dos/dos_machine.h"
#include "vok/listfile_reader.h"

namespace fuzz {
namespace {

std::vector<std::string> ModelPieces(const std::uint8_t* data, std::size_t size, std::size_t limit) {
    std::vector<std::string> pieces;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == 0x1A) break;
        if (c == '\r') continue;
        current.push_back(c);
        if (c == '\n' || current.size() == limit) {
            pieces.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) pieces.push_back(current);
    return pieces;
}

// Reads every piece; checks each against the model and that the buffer stays terminated
// within its size.
void CheckReader(ListfileReader& reader, std::uint16_t size, const std::vector<std::string>& model) {
    std::vector<char> piece(size + 1u, '#');
    piece[size] = '\x7E';  // a guard byte just past what the reader may use
    std::size_t index = 0;
    for (;;) {
        const std::uint16_t count = ReadListPiece(reader, piece.data(), size);
        if (count == 0) break;
        FUZZ_CHECK(index < model.size());
        FUZZ_CHECK(count < size && count <= kListPieceLength);
        FUZZ_CHECK(piece[count] == '\0');
        FUZZ_CHECK(std::string(piece.data(), count) == model[index]);
        (void)IsAcceptableLine(piece.data());
        ++index;
    }
    FUZZ_CHECK(index == model.size());
    FUZZ_CHECK(piece[size] == '\x7E');
    // Once ended, the reader stays ended and leaves the buffer alone.
    piece[0] = 'x';
    FUZZ_CHECK(ReadListPiece(reader, piece.data(), size) == 0);
    FUZZ_CHECK(piece[0] == 'x');
}

// A scratch directory mapped to drive F for the handle reads; removed at exit.
struct ScratchDrive {
    std::string directory;
    std::string file;
    ScratchDrive() {
        char pattern[] = "/tmp/fuzz-listfile-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        directory = pattern;
        file = directory + "/LIST.TXT";
    }
    ~ScratchDrive() {
        unlink(file.c_str());
        rmdir(directory.c_str());
    }
};

}  // namespace

int FuzzListfileReader(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the size of the piece buffer (2 to 257), the rest is the listfile.
    const auto bufferSize = static_cast<std::uint16_t>(2 + data[0]);
    const std::uint8_t* text = data + 1;
    const std::size_t length = size - 1;
    const std::size_t limit = bufferSize - 1u < kListPieceLength ? bufferSize - 1u : kListPieceLength;
    const auto model = ModelPieces(text, length, limit);

    ListfileReader fromBytes;
    StartReaderOnBytes(fromBytes, text, length);
    CheckReader(fromBytes, bufferSize, model);

    static ScratchDrive drive;
    // A fresh machine for every input: no handle or cached listing carries over.
    dos::MachineConfig config;
    config.drives['F'] = drive.directory;
    dos::ConfigureMachine(config);
    std::FILE* out = std::fopen(drive.file.c_str(), "wb");
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(std::fwrite(text, 1, length, out) == length);
    std::fclose(out);
    dos::Handle handle = 0;
    FUZZ_CHECK(dos::OpenFile("F:LIST.TXT", 0, handle) == dos::kSuccess);
    ListfileReader fromHandle;
    StartReaderOnHandle(fromHandle, handle);
    CheckReader(fromHandle, bufferSize, model);
    FUZZ_CHECK(dos::CloseFile(handle) == dos::kSuccess);
    return 0;
}

}  // namespace fuzz
