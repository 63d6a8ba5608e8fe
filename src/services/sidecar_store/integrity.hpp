#pragma once
// Digests and Subresource-Integrity strings of the sidecar content cache.

#include <optional>
#include <string>
#include <string_view>

namespace ondrel::sidecar {

enum class DigestAlgorithm { Sha1, Sha256, Sha384, Sha512 };

std::string digest_bytes(DigestAlgorithm algorithm, std::string_view data);  // raw digest
std::string sha1_hex(std::string_view data);
std::string sha256_hex(std::string_view data);

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);  // standard alphabet, padded

struct Integrity {
    DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
    std::string digest;  // raw bytes

    std::string algorithm_name() const;
    std::string to_string() const;  // "sha256-<base64>"
};

Integrity compute_integrity(std::string_view data);  // SHA-256, the only one written

// Tokens separated by white space, each "alg-base64" with optional "?options"; the strongest valid
// one wins. None when no token is valid.
std::optional<Integrity> parse_integrity(std::string_view text);

}  // namespace ondrel::sidecar
