/*
 * Computes digests through OpenSSL and converts them to and from integrity strings of the form
 * "sha256-<base64>". Writing uses SHA-256 alone, while parse_integrity accepts four algorithms and
 * picks the strongest valid token. Digests travel as raw bytes inside std::string, so they may
 * contain NULs and must be encoded before they are shown or used in a path.
 */
#include "services/sidecar_store/integrity.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "services/sidecar_store/paths.hpp"

namespace ondrel::sidecar {

namespace {

const EVP_MD* evp_for(DigestAlgorithm a) {
    switch (a) {
        case DigestAlgorithm::Sha1: return EVP_sha1();
        case DigestAlgorithm::Sha256: return EVP_sha256();
        case DigestAlgorithm::Sha384: return EVP_sha384();
        case DigestAlgorithm::Sha512: return EVP_sha512();
    }
    return EVP_sha256();
}

// Length in raw bytes, by which parse_integrity rejects a digest that is well-formed base64 but
// cannot belong to its algorithm.
std::size_t digest_length(DigestAlgorithm a) {
    switch (a) {
        case DigestAlgorithm::Sha1: return 20;
        case DigestAlgorithm::Sha256: return 32;
        case DigestAlgorithm::Sha384: return 48;
        case DigestAlgorithm::Sha512: return 64;
    }
    return 32;
}

// The rank is the enumerator's position, so the declaration order in DigestAlgorithm must run from
// weakest to strongest.
int strength(DigestAlgorithm a) { return static_cast<int>(a); }

std::optional<DigestAlgorithm> algorithm_named(std::string_view name) {
    if (name == "sha1") return DigestAlgorithm::Sha1;
    if (name == "sha256") return DigestAlgorithm::Sha256;
    if (name == "sha384") return DigestAlgorithm::Sha384;
    if (name == "sha512") return DigestAlgorithm::Sha512;
    return std::nullopt;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

std::string digest_bytes(DigestAlgorithm algorithm, std::string_view data) {
    // EVP_MAX_MD_SIZE has room for the longest digest OpenSSL offers; len then tells how many
    // bytes this one filled.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md, &len, evp_for(algorithm), nullptr) != 1) {
        throw std::runtime_error("digest computation failed");
    }
    return std::string(reinterpret_cast<const char*>(md), len);
}

std::string sha1_hex(std::string_view data) { return to_hex(digest_bytes(DigestAlgorithm::Sha1, data)); }
std::string sha256_hex(std::string_view data) { return to_hex(digest_bytes(DigestAlgorithm::Sha256, data)); }

std::string base64_encode(std::string_view bytes) {
    // Every started group of three bytes takes four characters: a 32-byte digest needs 4 * (34 /
    // 3) = 44. EVP_EncodeBlock also writes a NUL behind the text, which falls on the string's own
    // terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Four characters of 6 bits each fill 24 bits, which are then cut into three bytes. For
        // "TQ==", T is 19 and Q is 16, so v is 19 << 18 | 16 << 12 = 5046272; its top byte is 77,
        // the letter M, and the two pads suppress the other two bytes.
        unsigned v = 0;
        int pad = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            v <<= 6;
            if (c == '=') {
                // Padding only in the last one or two places of the last group.
                if (i + 4 != text.size() || j < 2) return std::nullopt;
                ++pad;
                continue;
            }
            // Once a pad has been seen, only another pad may follow, so "TQ=A" is refused.
            if (pad > 0) return std::nullopt;
            const auto at = kAlphabet.find(c);
            if (at == std::string_view::npos) return std::nullopt;
            v |= static_cast<unsigned>(at);
        }
        out.push_back(static_cast<char>((v >> 16) & 0xFF));
        if (pad < 2) out.push_back(static_cast<char>((v >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(v & 0xFF));
    }
    return out;
}

std::string Integrity::algorithm_name() const {
    switch (algorithm) {
        case DigestAlgorithm::Sha1: return "sha1";
        case DigestAlgorithm::Sha256: return "sha256";
        case DigestAlgorithm::Sha384: return "sha384";
        case DigestAlgorithm::Sha512: return "sha512";
    }
    return "sha256";
}

std::string Integrity::to_string() const { return algorithm_name() + "-" + base64_encode(digest); }

Integrity compute_integrity(std::string_view data) {
    return {DigestAlgorithm::Sha256, digest_bytes(DigestAlgorithm::Sha256, data)};
}

// Bad tokens are skipped, so one unknown algorithm does not spoil the rest of the list.
std::optional<Integrity> parse_integrity(std::string_view text) {
    std::optional<Integrity> best;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_ascii_space(text[pos])) ++pos;
        std::size_t end = pos;
        while (end < text.size() && !is_ascii_space(text[end])) ++end;
        std::string_view token = text.substr(pos, end - pos);
        pos = end;
        if (token.empty()) continue;
        // The options are cut off first, since the base64 decoder would reject them as part of the
        // digest.
        if (const auto q = token.find('?'); q != std::string_view::npos) token = token.substr(0, q);
        const auto dash = token.find('-');
        if (dash == std::string_view::npos) continue;
        const auto algorithm = algorithm_named(token.substr(0, dash));
        if (!algorithm) continue;
        auto digest = base64_decode(token.substr(dash + 1));
        if (!digest || digest->size() != digest_length(*algorithm)) continue;
        // Only a strictly stronger algorithm replaces the current choice, so of two valid sha256
        // tokens the first is kept, while a sha512 token wins wherever it stands.
        if (!best || strength(*algorithm) > strength(best->algorithm)) best = Integrity{*algorithm, std::move(*digest)};
    }
    return best;
}

}  // namespace ondrel::sidecar
