// Message digests of byte strings.
#pragma once
#include <string>
#include <string_view>

namespace Digest {
/// SHA-256 of the bytes as 64 lowercase hexadecimal digits, two per byte in digest order.
/// Empty only when the crypto backend fails (callers treat that as a fault to report).
std::string Sha256Hex(std::string_view bytes);
}  // namespace Digest
