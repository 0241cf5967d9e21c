/*
 * Keeps a directory's names in one buffer and finds them, whatever their case, by binary search
 * over a sorted index. Names are gathered with Add and must be sorted by Seal before Find, Insert
 * or Remove is used, as these rely on the order. Comparisons go by the eight-byte prefix first and
 * touch the buffer only on a tie. Variants and the views they give out point into the index and
 * buffer, so a change to the listing can invalidate them.
 */
#include "dos_directory_listing.h"

#include <algorithm>
#include <cstring>

#include "dos_short_name.h"

namespace dos {

namespace {

// "ab.c" becomes 0x41422E4300000000, so a shorter name sorts before a longer one that begins with
// it. The unsigned cast keeps bytes above 127 from being sign-extended.
std::uint64_t PrefixOf(std::string_view name) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const unsigned char byte =
            i < name.size() ? static_cast<unsigned char>(UpperAscii(name[i])) : 0;
        prefix = (prefix << 8) | byte;
    }
    return prefix;
}

// Upper-cased comparison of two names whose first eight bytes compared equal.
int CompareUpperFrom8(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 8; i < common; ++i) {
        const auto x = static_cast<unsigned char>(UpperAscii(a[i]));
        const auto y = static_cast<unsigned char>(UpperAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // "LONGNAME" and "longname2" tie on all eight bytes and the loop has nothing to compare, so
    // the length puts the shorter first. Names under eight bytes with equal prefixes have equal
    // lengths and give 0.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

// The length is found by scanning to the zero byte, so a name must not contain one.
std::string_view DirectoryListing::NameAt(const Slot& slot) const {
    return std::string_view(names_.data() + slot.offset);
}

DirectoryListing::Slot DirectoryListing::SlotFor(std::string_view name,
                                                 std::uint32_t offset) const {
    return Slot{PrefixOf(name), offset};
}

int DirectoryListing::CompareCaseless(const Slot& a, std::uint64_t prefix,
                                      std::string_view name) const {
    if (a.prefix != prefix) return a.prefix < prefix ? -1 : 1;
    return CompareUpperFrom8(NameAt(a), name);
}

// The prefixes decide most comparisons, so the names are only measured when they tie: sealing a
// listing compares each entry some twenty times.
int DirectoryListing::CompareCaseless(const Slot& a, const Slot& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    return CompareUpperFrom8(NameAt(a), NameAt(b));
}

// Orders by prefix, then by the upper-cased rest, then by the raw bytes. Variants thus stand
// together, as README, ReadMe, readme, and a caseless binary search agrees with this order.
bool DirectoryListing::Before(const Slot& a, const Slot& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int caseless = CompareUpperFrom8(NameAt(a), NameAt(b));
    if (caseless != 0) return caseless < 0;
    return NameAt(a) < NameAt(b);
}

// name must not point into names_: the append may move the buffer, and name is read again
// afterwards for the prefix.
void DirectoryListing::Add(std::string_view name) {
    const auto offset = static_cast<std::uint32_t>(names_.size());
    names_.append(name);
    names_.push_back('\0');
    index_.push_back(SlotFor(name, offset));
}

void DirectoryListing::Seal() {
    std::sort(index_.begin(), index_.end(), [this](const Slot& a, const Slot& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : Before(a, b);
    });
    // Exact duplicates cannot come from one directory; keep the index a set all the same.
    index_.erase(std::unique(index_.begin(), index_.end(),
                             [this](const Slot& a, const Slot& b) {
                                 return a.prefix == b.prefix && NameAt(a) == NameAt(b);
                             }),
                 index_.end());
    // No shrink_to_fit: its copy would double the listing for a moment, at the time the
    // listing is largest; the slack it would return is at most what the growth left.
}

void DirectoryListing::Insert(std::string_view name) {
    // Only the exact spelling counts as present; another case of the name is added beside it.
    if (Find(name).HoldsExactly(name)) return;
    const auto offset = static_cast<std::uint32_t>(names_.size());
    names_.append(name);
    names_.push_back('\0');
    const Slot slot = SlotFor(name, offset);
    // The search reads the new name through its slot, so its bytes must already be in the buffer.
    const auto at = std::lower_bound(index_.begin(), index_.end(), slot,
                                     [this](const Slot& a, const Slot& b) { return Before(a, b); });
    index_.insert(at, slot);
}

void DirectoryListing::Remove(std::string_view name) {
    const std::uint64_t prefix = PrefixOf(name);
    for (auto it = std::lower_bound(index_.begin(), index_.end(), name,
                                    [&](const Slot& a, std::string_view wanted) {
                                        return CompareCaseless(a, prefix, wanted) < 0;
                                    });
         it != index_.end() && CompareCaseless(*it, prefix, name) == 0; ++it) {
        if (NameAt(*it) == name) {
            dead_ += name.size() + 1;
            // Erasing invalidates the iterator, so the loop has to end here; a name occurs only
            // once anyway.
            index_.erase(it);
            break;
        }
    }
    // Names taken out leave their bytes behind; pack the buffer again once they outweigh it.
    if (dead_ > 4096 && dead_ > names_.size() / 2) {
        // With 5000 dead bytes, a buffer of 9000 is packed and one of 12000 is not. The floor of
        // 4096 spares small listings the copying.
        std::string packed;
        packed.reserve(names_.size() - dead_);
        for (Slot& slot : index_) {
            const std::string_view kept = NameAt(slot);
            // The old offset is needed to read kept, so it is overwritten only afterwards, and
            // names_ stays in place until the loop is done. Prefixes and order do not change, so
            // no new sort is needed.
            slot.offset = static_cast<std::uint32_t>(packed.size());
            packed.append(kept);
            packed.push_back('\0');
        }
        names_ = std::move(packed);
        dead_ = 0;
    }
}

void DirectoryListing::Clear() {
    names_.clear();
    index_.clear();
    dead_ = 0;
}

// Finds the first slot not below name, then steps over those equal but for case. An empty index or
// a missing name gives an empty range.
DirectoryListing::Variants DirectoryListing::Find(std::string_view name) const {
    const std::uint64_t prefix = PrefixOf(name);
    const Slot* const begin = index_.data();
    const Slot* const end = begin + index_.size();
    const Slot* first = std::lower_bound(begin, end, name, [&](const Slot& a, std::string_view w) {
        return CompareCaseless(a, prefix, w) < 0;
    });
    const Slot* last = first;
    while (last != end && CompareCaseless(*last, prefix, name) == 0) ++last;
    return Variants(*this, first, last);
}

// Counts capacity rather than size, so growth slack and the bytes of removed names are included.
std::size_t DirectoryListing::Footprint() const {
    return names_.capacity() + index_.capacity() * sizeof(Slot);
}

// The range must not be empty, because First dereferences it. On an exact match the caller's own
// view is returned, which lives only as long as the caller's string.
std::string_view DirectoryListing::Variants::Choose(std::string_view wanted) const {
    for (const Slot* slot = first_; slot != last_; ++slot) {
        if (listing_->NameAt(*slot) == wanted) return wanted;
    }
    return First();
}

// With README and ReadMe held, leaving out "README" gives ReadMe; if README is the only one, the
// result is empty.
std::optional<std::string_view> DirectoryListing::Variants::ChooseOther(
    std::string_view wanted) const {
    for (const Slot* slot = first_; slot != last_; ++slot) {
        const std::string_view name = listing_->NameAt(*slot);
        if (name != wanted) return name;
    }
    return std::nullopt;
}

bool DirectoryListing::Variants::HoldsExactly(std::string_view name) const {
    for (const Slot* slot = first_; slot != last_; ++slot) {
        if (listing_->NameAt(*slot) == name) return true;
    }
    return false;
}

}  // namespace dos
