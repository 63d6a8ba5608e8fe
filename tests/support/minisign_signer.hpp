#pragma once
// A minisign key pair made in the test, and signatures in minisign's own file formats.

#include <array>
#include <cstdint>
#include <string>

namespace ondrel::testing {

class MinisignSigner {
public:
    // A fresh Ed25519 key pair with this key id.
    explicit MinisignSigner(std::array<std::uint8_t, 8> key_id = {1, 2, 3, 4, 5, 6, 7, 8});
    ~MinisignSigner();
    MinisignSigner(const MinisignSigner&) = delete;
    MinisignSigner& operator=(const MinisignSigner&) = delete;

    // Base64 of the public-key file, as the updater setting holds it.
    std::string public_key_setting() const;

    // Base64 of a signature file over `content`: "ED" (BLAKE2b-512 prehash) or "Ed".
    std::string sign(const std::string& content, bool prehashed = true,
                     const std::string& trusted_comment = "timestamp:1765769400\tfile:ondrel") const;
    // A release's signature: the trusted comment names its version and file, as the updater requires.
    std::string sign_release(const std::string& content, const std::string& version, const std::string& file,
                             bool prehashed = true) const;
    // A release's signature whose trusted comment was altered after signing to name `forged_version`.
    std::string sign_with_forged_comment(const std::string& content, const std::string& version = "1.0.0",
                                         const std::string& forged_version = "1.2.0") const;

private:
    std::string raw_signature(const std::string& message) const;
    std::string signature_file(const std::string& content, bool prehashed, const std::string& signed_comment,
                               const std::string& written_comment) const;

    std::array<std::uint8_t, 8> key_id_;
    void* key_ = nullptr;  // EVP_PKEY
};

std::string base64(const std::string& bytes);

// The trusted comment of a release, in minisign's tab-separated fields.
std::string release_comment(const std::string& version, const std::string& file);

}  // namespace ondrel::testing
