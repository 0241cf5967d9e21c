// The entry functions of the fuzz harnesses. Each takes one input of any bytes, checks the
// properties its code promises and aborts with a message when one fails; otherwise it returns
// 0. libFuzzer calls them through LLVMFuzzerTestOneInput, the regression test over saved
// inputs calls them directly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

int FuzzListfileReader(const std::uint8_t* data, std::size_t size);
int FuzzDosWildcard(const std::uint8_t* data, std::size_t size);
int FuzzNameResolver(const std::uint8_t* data, std::size_t size);
int FuzzMinutesParser(const std::uint8_t* data, std::size_t size);
int FuzzSanitiseName(const std::uint8_t* data, std::size_t size);
int FuzzLogFormat(const std::uint8_t* data, std::size_t size);
int FuzzIniConfig(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
