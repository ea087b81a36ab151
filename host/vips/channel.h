// The decoding helper's result on its way to the host through a pipe: a fixed header, the
// reason, the pixels. The host trusts none of it beyond what it checks here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/vips/decoder.h"

namespace vipsmodule {

// The most a result can take: the reason is cut to a line's worth, the pixels fit the screen,
// or the longer side a request asked for (Request::maxSide, 0 for the screen).
inline constexpr size_t kMaxReason = 4096;
size_t MaxResultBytes(int maxSide = 0);

std::vector<uint8_t> EncodeResult(const Result& result, int maxSide = 0);
// The result from the bytes the helper wrote for a request of maxSide; nothing, with the
// reason, when they are not one.
std::optional<Result> DecodeResult(std::span<const uint8_t> bytes, std::string& error,
                                   int maxSide = 0);

}  // namespace vipsmodule
