/*
 * Makes an Ed25519 key pair with OpenSSL and wraps the public key and signatures in minisign's
 * text format, with the finished text base64-encoded once more as a whole. The public signing
 * methods funnel into signature_file, which signs twice: first the content or its digest, then
 * that signature joined with the trusted comment. It takes the signed and the written comment
 * separately, so a test can make the two differ.
 */
#include "support/minisign_signer.hpp"

#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

namespace ondrel::testing {

std::string base64(const std::string& bytes) {
    // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // adds: 74 bytes need 4 * 25 + 1 = 101. The returned count leaves the NUL out.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
}

MinisignSigner::MinisignSigner(std::array<std::uint8_t, 8> key_id) : key_id_(key_id) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) {
        throw std::runtime_error("Ed25519 key generation failed");
    }
    EVP_PKEY_CTX_free(ctx);
    key_ = key;
}

MinisignSigner::~MinisignSigner() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string MinisignSigner::public_key_setting() const {
    unsigned char pk[32];
    std::size_t len = sizeof pk;
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), pk, &len);
    // The key record is 42 bytes: a 2-byte algorithm tag, the 8-byte key id and the 32-byte key.
    // The number in the comment line is fixed text that matches the default id read as
    // little-endian.
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
    raw.append(reinterpret_cast<const char*>(pk), len);
    return base64("untrusted comment: minisign public key 0807060504030201\n" + base64(raw) + "\n");
}

std::string MinisignSigner::raw_signature(const std::string& message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    std::size_t len = sizeof sig;
    // Ed25519 does its own hashing, so no digest is named and the message is signed in one call.
    if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) != 1 ||
        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        EVP_MD_CTX_free(ctx);
        throw std::runtime_error("Ed25519 signing failed");
    }
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<char*>(sig), len);
}

std::string MinisignSigner::signature_file(const std::string& content, bool prehashed,
                                           const std::string& signed_comment,
                                           const std::string& written_comment) const {
    std::string message = content;
    if (prehashed) {
        unsigned char digest[64];
        unsigned int n = 0;
        EVP_Digest(content.data(), content.size(), digest, &n, EVP_blake2b512(), nullptr);
        message.assign(reinterpret_cast<char*>(digest), n);
    }
    const std::string sig = raw_signature(message);
    std::string line = prehashed ? "ED" : "Ed";
    line.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
    line += sig;
    // Covers the bare 64-byte signature followed by the comment text, without the tag, the key id
    // or the "trusted comment: " prefix.
    const std::string global = raw_signature(sig + signed_comment);
    return base64("untrusted comment: signature from minisign secret key\n" + base64(line) +
                  "\ntrusted comment: " + written_comment + "\n" + base64(global) + "\n");
}

std::string MinisignSigner::sign(const std::string& content, bool prehashed, const std::string& trusted_comment) const {
    return signature_file(content, prehashed, trusted_comment, trusted_comment);
}

std::string MinisignSigner::sign_release(const std::string& content, const std::string& version,
                                         const std::string& file, bool prehashed) const {
    return sign(content, prehashed, release_comment(version, file));
}

std::string MinisignSigner::sign_with_forged_comment(const std::string& content, const std::string& version,
                                                     const std::string& forged_version) const {
    // The content signature still verifies; with differing versions it is the global signature
    // that fails, because it was made over the first comment.
    return signature_file(content, true, release_comment(version, "ondrel"), release_comment(forged_version, "ondrel"));
}

std::string release_comment(const std::string& version, const std::string& file) {
    return "timestamp:1765769400\tfile:" + file + "\tversion:" + version;
}

}  // namespace ondrel::testing
