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
    buffer_ = std::make_unique_for_overwrite<char[]>(
        kFlushThreshold + static_cast<std::size_t>(console.Width()) * kMaxGlyphBytes + 1);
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
    char* out = buffer_.get() + buffered_;
    std::size_t at = 0;
#if defined(__SSE2__)
    // Sixteen cells at a time, their characters (the low bytes of the 16-bit cells) packed into
    // sixteen bytes, the last sixteen overlapping the ones before; a row of 8 to 15 cells as its
    // first and last eight, one of 4 to 7 as its first and last four. Whether every character
    // is plain ASCII (20h to 7Eh), and so its own glyph of one byte, is judged once for the row;
    // a row that is not goes the slow way from its start, over what was written.
    {
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        const __m128i belowBlank = _mm_set1_epi8(0x20);
        const __m128i aboveTilde = _mm_set1_epi8(0x7E);
        __m128i odd = _mm_setzero_si128();
        // The characters of the cells in first and second, packed; as signed bytes, those from
        // 80h on lie below blank.
        const auto characters = [&](__m128i first, __m128i second) {
            const __m128i packed =
                _mm_packus_epi16(_mm_and_si128(first, lowBytes), _mm_and_si128(second, lowBytes));
            odd = _mm_or_si128(odd, _mm_or_si128(_mm_cmplt_epi8(packed, belowBlank),
                                                 _mm_cmpgt_epi8(packed, aboveTilde)));
            return packed;
        };
        const auto eightAt = [cells](std::size_t cell) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + cell));
        };
        const auto fourAt = [cells](std::size_t cell) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cells + cell));
        };
        const auto store = [out](std::size_t place, __m128i bytes) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + place), bytes);
        };
        const auto storeEight = [out](std::size_t place, __m128i bytes) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + place), bytes);
        };
        if (length >= 16) {
            for (std::size_t group = 0; group + 16 < length; group += 16) {
                store(group, characters(eightAt(group), eightAt(group + 8)));
            }
            store(length - 16, characters(eightAt(length - 16), eightAt(length - 8)));
        } else if (length >= 8) {
            const __m128i both = characters(eightAt(0), eightAt(length - 8));
            storeEight(0, both);
            storeEight(length - 8, _mm_unpackhi_epi64(both, both));
        } else if (length >= 4) {
            const __m128i ends = _mm_unpacklo_epi64(fourAt(0), fourAt(length - 4));
            const __m128i both = characters(ends, ends);
            const auto packed = static_cast<std::uint64_t>(_mm_cvtsi128_si64(both));
            const auto first = static_cast<std::uint32_t>(packed);
            const auto last = static_cast<std::uint32_t>(packed >> 32);
            std::memcpy(out, &first, sizeof first);
            std::memcpy(out + length - 4, &last, sizeof last);
        } else {
            odd = _mm_set1_epi8(-1);
        }
        if (_mm_movemask_epi8(odd) == 0) {
            out += length;
            at = length;
        }
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
        // Eight, then four cells at a time while their characters are plain ASCII (20h to 7Eh):
        // the characters are the low bytes of the cells' four 16-bit halves.
        constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFu;
        constexpr std::uint64_t kEachLow = 0x0001000100010001u;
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
#endif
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
    buffered_ = static_cast<std::size_t>(out - buffer_.get());
    if (buffered_ >= kFlushThreshold) WriteBuffer();
}

void PlainTextRenderer::WriteBuffer() {
    sink_(std::string_view(buffer_.get(), buffered_));
    buffered_ = 0;
}

void PlainTextRenderer::WindowChanging(const ScreenRect&, bool scroll) {
    // Only the cursor's row at the bottom makes the window scroll: that row is done, even if
    // blank. A clear leaves every row: the pending one shows if it holds text. Either way its
    // cells are still as written.
    Complete(scroll);
}

void PlainTextRenderer::CellsWritten(int row, int column, int count) {
    // Nearly always on the pending row: another row is taken out of line.
    if (pendingRow_ != row) [[unlikely]] {
        TakeWritten(row);
    }
    if (column + count > pendingBlankFrom_) pendingBlankFrom_ = column + count;
}

void PlainTextRenderer::TakeWritten(int row) {
    Complete(false);
    Take(row, console_.Width() + 1);
}

void PlainTextRenderer::WindowScrolled(const ScreenRect& window, std::uint8_t) {
    // The fresh bottom row is where the cursor now is. Its cells within the window are blank;
    // those beside a narrower window are as they were.
    Take(window.bottom, window.right == console_.Width() ? window.left : console_.Width() + 1);
}

void PlainTextRenderer::WindowCleared(const ScreenRect&, std::uint8_t) {}

void PlainTextRenderer::CursorMoved(ScreenPosition from, ScreenPosition to, bool byLineMotion) {
    if (pendingRow_ == from.row) Complete(byLineMotion);
    if (byLineMotion) Take(to.row, console_.Width() + 1);
}

void PlainTextRenderer::Finish() {
    Complete(false);
    if (buffered_ != 0) WriteBuffer();
}

}  // namespace console
