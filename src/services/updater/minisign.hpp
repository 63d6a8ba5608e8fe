#pragma once
// Minisign public keys and signatures, verified with Ed25519 (plain "Ed", or "ED" over the file's
// BLAKE2b-512 digest). The key id must match, and the trusted comment is covered by its own signature.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "services/app_error.hpp"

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

// The file's content against the signature; any mismatch fails with the reason.
Status verify_file(const MinisignPublicKey& key, const MinisignSignature& sig, const std::filesystem::path& file);

// Strict standard base64 (padding required, no white space); nullopt-like failure as an error text.
Result<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace ondrel::updater
