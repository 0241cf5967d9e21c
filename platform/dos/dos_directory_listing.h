// The names of one host directory, compact: every name in one packed buffer, and an index of
// offsets into it sorted by the upper-cased name (the bytes as they are break ties). Names that
// differ only in case stand side by side, the smallest in byte order first, so a DOS name finds
// its host entries by one binary search and no string is kept per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

class DirectoryListing {
public:
    // One index entry: the first eight upper-cased bytes (big-endian, zero-padded, so that
    // comparing the numbers compares the names' starts) and the name's offset in the buffer.
    // Packed to 12 bytes: at a million entries the index is most of the listing.
#pragma pack(push, 4)
    struct Slot {
        std::uint64_t prefix;
        std::uint32_t offset;
    };
#pragma pack(pop)

    // The host names that differ from each other only in case, smallest in byte order first.
    class Variants {
    public:
        Variants(const DirectoryListing& listing, const Slot* first, const Slot* last)
            : listing_(&listing), first_(first), last_(last) {}
        bool Empty() const { return first_ == last_; }
        std::string_view First() const { return listing_->NameAt(*first_); }
        // The variant that wanted resolves to: the exact-case one if there is one, otherwise
        // the smallest in byte order (so the choice does not depend on directory order).
        std::string_view Choose(std::string_view wanted) const;
        // The same, leaving the exact-case variant out (it is known to be gone); nothing when
        // no other is left.
        std::optional<std::string_view> ChooseOther(std::string_view wanted) const;
        bool HoldsExactly(std::string_view name) const;

    private:
        const DirectoryListing* listing_;
        const Slot* first_;
        const Slot* last_;
    };

    // Takes name in while a listing is being read; Seal sorts what was taken.
    void Add(std::string_view name);
    void Seal();
    // Puts a name in or takes it out of a sealed listing, keeping the order.
    void Insert(std::string_view name);
    void Remove(std::string_view name);
    void Clear();

    // The entries whose names equal name but for case (empty when there are none).
    Variants Find(std::string_view name) const;
    // Calls each(variants) for every group of names equal but for case, in upper-cased order.
    template <typename Each>
    void ForEachGroup(Each&& each) const {
        const Slot* first = index_.data();
        const Slot* const end = first + index_.size();
        while (first != end) {
            const Slot* last = first + 1;
            while (last != end && CompareCaseless(*first, *last) == 0) ++last;
            each(Variants(*this, first, last));
            first = last;
        }
    }
    std::size_t Size() const { return index_.size(); }
    // Bytes of all names with their zero bytes (an upper bound for copies of some of them).
    std::size_t NameBytes() const { return names_.size(); }
    // Bytes held for the listing (buffer and index), for the memory figures.
    std::size_t Footprint() const;

private:
    std::string_view NameAt(const Slot& slot) const;
    Slot SlotFor(std::string_view name, std::uint32_t offset) const;
    int CompareCaseless(const Slot& a, const Slot& b) const;
    int CompareCaseless(const Slot& a, std::uint64_t prefix, std::string_view name) const;
    bool Before(const Slot& a, const Slot& b) const;

    std::string names_;  // every name followed by a zero byte
    std::vector<Slot> index_;
    std::size_t dead_ = 0;  // bytes of names taken out since the listing was read
};

static_assert(sizeof(DirectoryListing::Slot) == 12);

}  // namespace dos
