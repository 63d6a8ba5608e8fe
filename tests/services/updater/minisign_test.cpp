/*
 * Runs keys and signatures from a test signer through the minisign parsing and verifying
 * functions, and also covers the trusted comment lookup and the base64 coding. Fixture writes one
 * small program file and chains key parsing, signature parsing and file verification, so a test
 * supplies only the two texts. Refusals are compared by exact message, which makes the error
 * wording part of what these tests hold fixed.
 */
#include "services/updater/minisign.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "support/minisign_signer.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::updater {
namespace {

struct Fixture {
    testing::TempDir dir;
    testing::MinisignSigner signer;
    // Built from dir, which therefore has to stay declared above it: members are initialized in
    // declaration order.
    std::filesystem::path file = dir / "ondrel";
    Fixture() { testing::write_file(file, "#!/bin/sh\necho new\n"); }

    // The first failing step decides the error: an empty public key paired with a good signature
    // reports the key, because the signature is not parsed until the key is.
    Status verify(const std::string& pubkey, const std::string& sig) const {
        auto key = parse_public_key(pubkey);
        if (!key) return fail(key.error());
        auto s = parse_signature(sig);
        if (!s) return fail(s.error());
        return verify_file(*key, *s, file);
    }
};

TEST(Minisign, AcceptsBothAlgorithms) {
    Fixture f;
    const std::string content = testing::read_file(f.file);
    EXPECT_TRUE(f.verify(f.signer.public_key_setting(), f.signer.sign(content, true)));
    EXPECT_TRUE(f.verify(f.signer.public_key_setting(), f.signer.sign(content, false)));
}

TEST(Minisign, RefusesEveryMismatch) {
    Fixture f;
    const std::string content = testing::read_file(f.file);
    testing::MinisignSigner other({9, 9, 9, 9, 9, 9, 9, 9});
    // A default signer shares its key id with f.signer but not its key, so the id comparison
    // passes and the signature check itself has to refuse.
    testing::MinisignSigner same_id_other_key;
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {"The update signature does not verify", {f.signer.public_key_setting(), f.signer.sign(content + "x")}},
        {"The update was signed with another key", {f.signer.public_key_setting(), other.sign(content)}},
        {"The update signature does not verify", {f.signer.public_key_setting(), same_id_other_key.sign(content)}},
        {"The trusted comment of the update signature does not verify",
         {f.signer.public_key_setting(), f.signer.sign_with_forged_comment(content)}},
        {"The update signature is not valid base64", {f.signer.public_key_setting(), "not base64!"}},
        {"The updater public key is not valid base64", {"", f.signer.sign(content)}},
        // The example key of the documentation is no minisign key file.
        {"The updater public key is not a minisign public key",
         {"Zk3pQ9wTn2VbX7rLm4YcH8sJd6GfK1uEo5RaW0qNz3MtB9vCx2PyL7hDj4SgU8kAe6FrI1wOb5TnV0mXc3QzY9pKs2HdJ7lGf4RuE8aWo6Nb"
          "C1vMx5TyL0qPz3KjS9hDg2UrA7eFw4IoB8nVc6Ym1Xt5",
          f.signer.sign(content)}},
    };
    for (const auto& [why, inputs] : cases) {
        const auto r = f.verify(inputs.first, inputs.second);
        ASSERT_FALSE(r) << why;
        EXPECT_EQ(r.error().message(), why);
    }
}

// A tab ends a field and the first colon ends its name, so `file:a:b` yields `a:b`. Names must
// match whole, and an empty value is distinct from an absent field.
TEST(Minisign, TrustedCommentFields) {
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
        {"timestamp:1\tfile:ondrel\tversion:1.2.0", "version", "1.2.0"},
        {"timestamp:1\tfile:ondrel\tversion:1.2.0", "file", "ondrel"},
        {"version:1.2.0", "version", "1.2.0"},
        {"version:", "version", ""},
        {"version:1.2.0\tversion:1.0.0", "version", "1.2.0"},  // the first counts
        {"file:a:b", "file", "a:b"},
        {"timestamp:1\tfile:ondrel", "version", std::nullopt},
        {"myversion:1.2.0\tversions:1", "version", std::nullopt},
        {"version 1.2.0", "version", std::nullopt},
        {"", "version", std::nullopt},
    };
    for (const auto& [comment, name, value] : cases) EXPECT_EQ(trusted_comment_field(comment, name), value) << comment;
}

TEST(Base64, RoundTripsAndIsStrict) {
    // The lengths run through each padding form: `f` encodes to `Zg==`, `fo` to `Zm8=` and `foo`
    // to `Zm9v`.
    for (const std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        if (s.empty()) continue;
        EXPECT_EQ(encode_base64(s), testing::base64(s));
        EXPECT_EQ(*decode_base64(testing::base64(s)), s);
    }
    // In order: an incomplete group, a trailing newline, padding inside a group, data after
    // padding, and padding after a complete group.
    for (const char* bad : {"Zm9", "Zm9v\n", "Z=9v", "Zm==Zm9v", "Zm9v===="}) EXPECT_FALSE(decode_base64(bad)) << bad;
}

}  // namespace
}  // namespace ondrel::updater
