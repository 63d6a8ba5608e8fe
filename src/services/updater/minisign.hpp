#pragma once
// Minisign public keys and signatures, verified with Ed25519 (plain "Ed", or "ED" over the file's
// BLAKE2b-512 digest). The key id must match, and the trusted comment is covered by its own signature.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.hpp"

namespace ondrel::updater {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED"
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // without the "trusted comment: " prefix
    std::array<std::uint8_t, 64> global_signature{};
};

// The setting and the feed carry base64 of the whole key or signature file.
Result<MinisignPublicKey> parse_public_key(std::string_view base64_of_file);
Result<MinisignSignature> parse_signature(std::string_view base64_of_file);

// The key id and the trusted comment's own signature: once this holds, the comment can be believed
// without reading the file.
Status verify_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& sig);

// The value of a "name:value" field of a trusted comment (fields are separated by tabs, as minisign
// writes them); nullopt when there is none. The first field of that name counts.
std::optional<std::string> trusted_comment_field(std::string_view comment, std::string_view name);

// The file's content against the signature, and the trusted comment; any mismatch fails with the reason.
Status verify_file(const MinisignPublicKey& key, const MinisignSignature& sig, const std::filesystem::path& file);

// Strict standard base64 (padding required, no white space); nullopt-like failure as an error text.
Result<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace ondrel::updater
