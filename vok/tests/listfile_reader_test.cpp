/*
 * Checks how listfile text is cut into pieces and which lines count as acceptable. The splitting
 * cases run on bytes in memory, so they need no DOS machine; two further tests read through a DOS
 * handle, one across block refills and one with a failing read. PiecesOf drains a reader to its
 * end, so a comparison covers the order and the number of pieces as well as their text.
 */
#include "vok/listfile_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_machine.h"
#include "vok_test_fixture.h"

namespace {

std::vector<std::string> PiecesOf(ListfileReader& reader) {
    std::vector<std::string> pieces;
    char piece[128];
    // A count of 0 stands for the end of the text and for a read error alike, so a caller that
    // must tell them apart looks at the reader's failed field.
    while (std::uint16_t count = ReadListPiece(reader, piece, sizeof piece)) {
        EXPECT_EQ(count, std::string(piece).size());
        pieces.emplace_back(piece);
    }
    return pieces;
}

std::vector<std::string> PiecesOf(const std::string& text) {
    ListfileReader reader;
    StartReaderOnBytes(reader, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return PiecesOf(reader);
}

struct PieceCase {
    const char* what;
    std::string text;
    std::vector<std::string> pieces;
};

TEST(ListfileReader, SplitsTextIntoPiecesOfLines) {
    const std::string long200(200, 'L');
    const PieceCase cases[] = {
        {"LF ends", "ONE\nTWO\n", {"ONE\n", "TWO\n"}},
        {"CR LF ends read the same", "ONE\r\nTWO\r\n", {"ONE\n", "TWO\n"}},
        {"CR dropped wherever it stands", "O\rNE\r\r\n\r", {"ONE\n"}},
        {"missing last LF", "ONE\nTWO", {"ONE\n", "TWO"}},
        {"Ctrl-Z ends the file", "ONE\nT\x1AWO\nTHREE\n", {"ONE\n", "T"}},
        {"Ctrl-Z first", "\x1A" "ONE\n", {}},
        {"empty file", "", {}},
        {"lone LF is a line", "\n\nX\n", {"\n", "\n", "X\n"}},
        {"200 characters are 127 and 73", long200 + "\n",
         {std::string(127, 'L'), std::string(73, 'L') + "\n"}},
        {"127 characters and the LF", std::string(127, 'M') + "\nN\n",
         {std::string(127, 'M'), "\n", "N\n"}},
        {"bytes after a control character still read", "A\tB\n\x80\n", {"A\tB\n", "\x80\n"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PiecesOf(c.text), c.pieces) << c.what;
    }
}

TEST(ListfileReader, HonoursASmallDestination) {
    const std::string text = "ABCDEFG\n";
    ListfileReader reader;
    StartReaderOnBytes(reader, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // Four bytes leave room for three characters and the terminator, so the limit here is size - 1
    // and not 127.
    char piece[4];
    ASSERT_EQ(ReadListPiece(reader, piece, sizeof piece), 3);
    EXPECT_STREQ(piece, "ABC");
    // Size 1 could hold only a terminator; the call returns before it takes a byte from the
    // reader.
    EXPECT_EQ(ReadListPiece(reader, piece, 1), 0);
}

struct LineCase {
    const char* line;
    std::uint8_t acceptable;
};

TEST(ListfileReader, AcceptsOnlyPrintableCharactersBeforeTheLast) {
    // The last character is exempt whatever it is: the tab passes in "NAME\t" but not in
    // "NA\tME\n". 7Fh passes anywhere, since only bytes below 20h or from 80h up are refused.
    const LineCase cases[] = {
        {"NAME.TXT\n", 1},   {"NAME.TXT", 1},   {"\n", 1},         {"A B ~\x7F\n", 1},
        {"NA\tME\n", 0},     {"NAME\t", 1},     {"\x01X\n", 0},    {"NAM\x80\n", 0},
        {"NAME\xFF", 1},     {"\xE4X\n", 0},    {"A\x1F\n", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAcceptableLine(c.line), c.acceptable) << '"' << c.line << '"';
    }
}

class ListfileReaderOnHandle : public VokFixture {};

TEST_F(ListfileReaderOnHandle, ReadsLinesAcrossBlockBoundaries) {
    // Lines of varied length so that CR LF pairs and line ends fall on both sides of the
    // 512-byte blocks that the reader asks DOS for.
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        std::string name = "F" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 9), 'X');
        text += name + "\r\n";
        // The carriage return is missing here because the reader drops it, even when its line feed
        // comes with the next block.
        expected.push_back(name + "\n");
    }
    WriteHostFile("LIST.TXT", text);
    dos::Handle handle = 0;
    ASSERT_EQ(dos::OpenFile("LIST.TXT", dos::kAccessRead | dos::kShareDenyNone, handle),
              dos::kSuccess);
    ListfileReader reader;
    StartReaderOnHandle(reader, handle);
    EXPECT_EQ(PiecesOf(reader), expected);
    static_cast<void>(dos::CloseFile(handle));
}

TEST_F(ListfileReaderOnHandle, ReadErrorGivesNothingAndLeavesThePieceAlone) {
    ListfileReader reader;
    StartReaderOnHandle(reader, 200);  // never opened
    // The text is a marker: characters are gathered apart and copied only after a successful read,
    // so it must survive the failure.
    char piece[128] = "UNTOUCHED";
    EXPECT_EQ(ReadListPiece(reader, piece, sizeof piece), 0);
    EXPECT_STREQ(piece, "UNTOUCHED");
    EXPECT_EQ(reader.failed, 1);
}

}  // namespace
