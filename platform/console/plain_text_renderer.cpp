#include "platform/console/plain_text_renderer.h"

#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/console/cp437_glyphs.h"

namespace console {
namespace {

constexpr std::size_t kFlushThreshold = 8192;

bool IsPlainAscii(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

}  // namespace

// The longest UTF-8 form of a glyph.
constexpr std::size_t kMaxGlyphBytes = 3;

PlainTextRenderer::PlainTextRenderer(const TextConsole& console, ByteSink sink)
    : console_(console), sink_(std::move(sink)) {
    // The buffer is below the threshold before each row, so a row of glyphs and its line end
    // always fit: it never grows.
    buffer_.resize(kFlushThreshold + static_cast<std::size_t>(console.Width()) * kMaxGlyphBytes + 1);
}

void PlainTextRenderer::Take(int row, int blankFrom) {
    pendingRow_ = row;
    pendingBlankFrom_ = blankFrom;
}

void PlainTextRenderer::Complete(bool evenIfBlank) {
    if (pendingRow_ == 0) return;
    const Cell* const cells = console_.RowCells(pendingRow_).data();
    pendingRow_ = 0;
    std::size_t length = static_cast<std::size_t>(pendingBlankFrom_ - 1);
    while (length > 0 && cells[length - 1].character == ' ') --length;
    if (length == 0 && !evenIfBlank) return;
    char* out = buffer_.data() + buffered_;
    std::size_t at = 0;
#if defined(__SSE2__)
    // Eight cells at a time while their characters are plain ASCII (20h to 7Eh): the low bytes
    // of the eight 16-bit cells, packed into eight bytes.
    {
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        const __m128i belowBlank = _mm_set1_epi16(0x20);
        const __m128i aboveTilde = _mm_set1_epi16(0x7E);
        for (; at + 8 <= length; at += 8) {
            const __m128i eight =
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at)), lowBytes);
            const __m128i odd = _mm_or_si128(_mm_cmplt_epi16(eight, belowBlank),
                                             _mm_cmpgt_epi16(eight, aboveTilde));
            if (_mm_movemask_epi8(odd) != 0) break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(eight, eight));
            out += 8;
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // Eight (without SSE2: its loop above leaves no eight this one would take), then four
        // cells at a time while their characters are plain ASCII (20h to 7Eh): the characters
        // are the low bytes of the cells' four 16-bit halves.
        constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFu;
        constexpr std::uint64_t kEachLow = 0x0001000100010001u;
#if !defined(__SSE2__)
        for (; at + 8 <= length; at += 8) {
            // Eight cells in two words, their characters packed into one; judged as in the
            // loop of four below.
            std::uint64_t low;
            std::uint64_t high;
            std::memcpy(&low, cells + at, sizeof low);
            std::memcpy(&high, cells + at + 4, sizeof high);
            low &= kLowBytes;
            high &= kLowBytes;
            const std::uint64_t below =
                ((low - kEachLow * 0x20) | (high - kEachLow * 0x20)) & 0x8000800080008000u;
            const std::uint64_t above =
                ((low + kEachLow) | low | (high + kEachLow) | high) & 0x0080008000800080u;
            if ((below | above) != 0) break;
            std::uint64_t lowChars = low;
            lowChars = (lowChars | lowChars >> 8) & 0x0000FFFF0000FFFFu;
            lowChars = (lowChars | lowChars >> 16) & 0xFFFFFFFFu;
            std::uint64_t highChars = high;
            highChars = (highChars | highChars >> 8) & 0x0000FFFF0000FFFFu;
            highChars = (highChars | highChars >> 16) & 0xFFFFFFFFu;
            const std::uint64_t eight = lowChars | highChars << 32;
            std::memcpy(out, &eight, sizeof eight);
            out += 8;
        }
#endif
        for (; at + 4 <= length; at += 4) {
            std::uint64_t four;
            std::memcpy(&four, cells + at, sizeof four);
            four &= kLowBytes;
            // A character below 20h borrows into bit 15 of its half (a borrow may mark the half
            // above it too: that only sends these cells the slow way); one from 80h has bit 7
            // set, and 7Fh gets it once 1 is added.
            const std::uint64_t below = (four - kEachLow * 0x20) & 0x8000800080008000u;
            const std::uint64_t above = ((four + kEachLow) | four) & 0x0080008000800080u;
            if ((below | above) != 0) break;
            four = (four | four >> 8) & 0x0000FFFF0000FFFFu;
            const auto packed = static_cast<std::uint32_t>(four | four >> 16);
            std::memcpy(out, &packed, sizeof packed);
            out += 4;
        }
    }
    for (; at < length; ++at) {
        // Printable ASCII is its own glyph.
        const std::uint8_t character = cells[at].character;
        if (IsPlainAscii(character)) {
            *out++ = static_cast<char>(character);
        } else {
            const std::string_view glyph = Cp437Glyph(character);
            std::memcpy(out, glyph.data(), glyph.size());
            out += glyph.size();
        }
    }
    *out++ = '\n';
    buffered_ = static_cast<std::size_t>(out - buffer_.data());
    if (buffered_ >= kFlushThreshold) WriteBuffer();
}

void PlainTextRenderer::WriteBuffer() {
    sink_(std::string_view(buffer_.data(), buffered_));
    buffered_ = 0;
}

void PlainTextRenderer::WindowChanging(const ScreenRect&, bool scroll) {
    // Only the cursor's row at the bottom makes the window scroll: that row is done, even if
    // blank. A clear leaves every row: the pending one shows if it holds text. Either way its
    // cells are still as written.
    Complete(scroll);
}

void PlainTextRenderer::CellsWritten(int row, int column, int count) {
    if (pendingRow_ != row) {
        Complete(false);
        Take(row, console_.Width() + 1);
    }
    if (column + count > pendingBlankFrom_) pendingBlankFrom_ = column + count;
}

void PlainTextRenderer::WindowScrolled(const ScreenRect& window, std::uint8_t) {
    // The fresh bottom row is where the cursor now is. Its cells within the window are blank;
    // those beside a narrower window are as they were.
    Take(window.bottom, window.right == console_.Width() ? window.left : console_.Width() + 1);
}

void PlainTextRenderer::WindowCleared(const ScreenRect&, std::uint8_t) {}

void PlainTextRenderer::CursorMoved(ScreenPosition from, ScreenPosition to, bool byLineMotion) {
    if (from.row == to.row) return;
    if (pendingRow_ == from.row) Complete(byLineMotion);
    if (byLineMotion) Take(to.row, console_.Width() + 1);
}

void PlainTextRenderer::Finish() {
    Complete(false);
    if (buffered_ != 0) WriteBuffer();
}

}  // namespace console
