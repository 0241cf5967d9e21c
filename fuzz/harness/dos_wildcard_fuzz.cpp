// The DOS wildcard matcher: a pattern and a host name from the input. Whatever the bytes, the
// parse refuses or gives upper-case fields, a plain name matches itself, "*.*" matches every
// 8.3 name, and turning any character of a matching pattern into '?' keeps the match.
#include <string>
#include <string_view>

#include "fuzz/harness/fuzz_check.h"
#include "fuzz/harness/fuzz_entries.h"
#include "platform/dos/dos_wildcard.h"

namespace fuzz {
namespace {

bool HasLowerCase(const dos::PatternFields& fields) {
    for (char c : fields.name) if (c >= 'a' && c <= 'z') return true;
    for (char c : fields.extension) if (c >= 'a' && c <= 'z') return true;
    return false;
}

}  // namespace

int FuzzDosWildcard(const std::uint8_t* data, std::size_t size) {
    // Pattern and name are separated by the first NUL byte.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view pattern = input.substr(0, split);
    const std::string_view hostName = split == std::string_view::npos ? std::string_view{}
                                                                        : input.substr(split + 1);

    const auto fields = dos::ParsePattern(pattern);
    if (fields) FUZZ_CHECK(!HasLowerCase(*fields));
    if (pattern.find('\0') == std::string_view::npos && !dos::HasWildcards(pattern)) {
        // Without wildcards a pattern that parses is an 8.3 name, and it matches itself.
        if (const auto name = dos::SplitShortName(pattern)) {
            FUZZ_CHECK(fields.has_value());
            FUZZ_CHECK(dos::MatchesPattern(*fields, *name));
        }
    }

    const auto name = dos::SplitShortName(hostName);
    if (!name) return 0;
    const auto all = dos::ParsePattern("*.*");
    FUZZ_CHECK(all && dos::MatchesPattern(*all, *name));
    // The found name, read back as a pattern, parses and matches the entry it came from.
    const auto own = dos::ParsePattern(dos::ShortNameText(*name));
    FUZZ_CHECK(own && dos::MatchesPattern(*own, *name));

    if (fields && dos::MatchesPattern(*fields, *name)) {
        for (std::size_t i = 0; i < 11; ++i) {
            dos::PatternFields wider = *fields;
            char& slot = i < 8 ? wider.name[i] : wider.extension[i - 8];
            slot = '?';
            FUZZ_CHECK(dos::MatchesPattern(wider, *name));
        }
    }
    return 0;
}

}  // namespace fuzz
