/*
 * Decodes minisign keys and signatures and checks a file against them with OpenSSL's Ed25519. Both
 * parsers undo a base64 layer around the whole text, split it into lines and decode the inner
 * base64 lines into fixed-size fields. verify_file takes the parsed pair, checks the file's
 * content and then hands over to verify_trusted_comment, so its success covers both signatures.
 * trusted_comment_field merely searches text; its result can be relied on only after one of these
 * two has succeeded.
 */
#include "services/updater/minisign.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "platform/fs/unique_fd.hpp"

namespace ondrel::updater {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

AppError bad(std::string why) { return AppError::serialization(std::move(why)); }

// Splits into lines, dropping one trailing "\r" of each; a final newline makes no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the caller's text and die with it, so both parsers keep the decoded
    // string in a local while they use the lines.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

// `sig` must point to 64 readable bytes, as no length comes with it. A failed OpenSSL setup gives
// false just like a wrong signature, so it counts as not verified.
bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::uint8_t* sig, const void* msg,
                    std::size_t len) {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    // Ed25519 does its own hashing, so OpenSSL takes no digest type here; naming one makes the
    // call fail.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // The result is compared with 1 because errors can be negative, which would count as true in a
    // plain test.
    return EVP_DigestVerify(ctx.get(), sig, 64, static_cast<const unsigned char*>(msg), len) == 1;
}

// Owns the descriptor and reads from its current position, so one object serves for a single pass;
// a second each_chunk would begin at the end of the file. The constructor cannot report a failed
// open: ask ok() first, while errno still holds the reason.
class FileReader {
public:
    explicit FileReader(const std::filesystem::path& p) : fd_(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {}
    bool ok() const { return fd_.valid(); }
    // Calls `sink` with each chunk; false on a read error (errno kept).
    template <class Sink>
    bool each_chunk(Sink sink) {
        std::vector<char> buf(1 << 16);
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buf.data(), buf.size());
            if (n < 0) {
                // A signal interrupted the read before any data arrived, so trying again loses
                // nothing.
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) return true;
            // A read may return less than the buffer holds, so the count goes along. The buffer is
            // reused for the next chunk; the sink must consume or copy the bytes at once.
            sink(buf.data(), static_cast<std::size_t>(n));
        }
    }

private:
    UniqueFd fd_;
};

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    // Empty text is an error here although encode_base64 returns it for empty input, so that one
    // case does not survive a round trip.
    if (text.empty() || text.size() % 4 != 0) return fail(bad("invalid base64 length"));
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t acc = 0;
        int pad = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=') {
                // Padding only at the very end, at most two.
                if (i + 4 != text.size() || j < 2) return fail(bad("invalid base64 padding"));
                ++pad;
                // Padding shifts in six zero bits to keep the real ones in place. "TWE=" makes
                // `acc` 0x4D6100, and with one pad only 0x4D and 0x61 are written: "Ma".
                acc <<= 6;
                continue;
            }
            // Catches a symbol after padding within the last group, as in "TQ=A".
            if (pad > 0) return fail(bad("invalid base64 padding"));
            const auto pos = kAlphabet.find(c);
            if (pos == std::string_view::npos) return fail(bad("invalid base64 character"));
            acc = (acc << 6) | static_cast<std::uint32_t>(pos);
        }
        out.push_back(static_cast<char>((acc >> 16) & 0xff));
        if (pad < 2) out.push_back(static_cast<char>((acc >> 8) & 0xff));
        if (pad < 1) out.push_back(static_cast<char>(acc & 0xff));
    }
    return out;
}

std::string encode_base64(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t acc = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            // Bytes missing from the last group count as zero, so the shifts below are the same
            // for a full and a short group.
            acc = (acc << 8) | (j < n ? static_cast<std::uint8_t>(bytes[i + j]) : 0u);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            // `n` bytes need n + 1 symbols and the rest is padding. The single byte "M" (0x4D)
            // gives the indexes 19 and 16, so the text is "TQ==".
            out.push_back(j <= n ? kAlphabet[(acc >> (18 - 6 * j)) & 0x3f] : '=');
        }
    }
    return out;
}

Result<MinisignPublicKey> parse_public_key(std::string_view base64_of_file) {
    auto file = decode_base64(base64_of_file);
    if (!file) return fail(bad("The updater public key is not valid base64"));
    const auto lines = lines_of(*file);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        return fail(bad("The updater public key is not a minisign public key"));
    auto raw = decode_base64(lines[1]);
    // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key. The exact length has to be
    // settled before the copies below, which do no checks of their own.
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) {
        return fail(bad("The updater public key is not a minisign Ed25519 public key"));
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

Result<MinisignSignature> parse_signature(std::string_view base64_of_file) {
    auto file = decode_base64(base64_of_file);
    if (!file) return fail(bad("The update signature is not valid base64"));
    const auto lines = lines_of(*file);
    // The lines are a comment, the signature, the trusted comment and the signature over that. The
    // first comment is only tested for its prefix and then dropped, as neither signature covers
    // it.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
        return fail(bad("The update signature is not a minisign signature"));
    }
    auto raw = decode_base64(lines[1]);
    auto global = decode_base64(lines[3]);
    // The file signature has 2 bytes of algorithm, 8 of key id and 64 of signature, 74 in all; the
    // global one is the bare 64 bytes.
    if (!raw || raw->size() != 74 || !global || global->size() != 64) {
        return fail(bad("The update signature is not a minisign signature"));
    }
    MinisignSignature sig;
    const std::string_view alg = std::string_view(*raw).substr(0, 2);
    // The tags differ only in case, and the choice decides what verify_file checks: "ED" the
    // digest, "Ed" the content itself. The public key's tag is "Ed" in both cases.
    if (alg == "ED") {
        sig.prehashed = true;
    } else if (alg != "Ed") {
        return fail(bad("The update signature uses an unsupported algorithm"));
    }
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, 64);
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

Status verify_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& sig) {
    if (sig.key_id != key.key_id) return fail(bad("The update was signed with another key"));
    // The signed message is the 64 raw signature bytes followed by the comment without its prefix.
    // This ties the comment to one file signature, so it cannot be moved to another.
    std::string global_message(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global_message += sig.trusted_comment;
    if (!ed25519_verify(key.key, sig.global_signature.data(), global_message.data(), global_message.size())) {
        return fail(bad("The trusted comment of the update signature does not verify"));
    }
    return {};
}

std::optional<std::string> trusted_comment_field(std::string_view comment, std::string_view name) {
    while (true) {
        const auto tab = comment.find('\t');
        const std::string_view field = comment.substr(0, tab);
        // The length test comes first so that the index stays inside the field. The colon must
        // follow the name directly: "ver" does not match "version:1.2.0". Later colons belong to
        // the value, and "file:" gives an empty string, not nullopt.
        if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':') {
            return std::string(field.substr(name.size() + 1));
        }
        if (tab == std::string_view::npos) return std::nullopt;
        comment.remove_prefix(tab + 1);
    }
}

Status verify_file(const MinisignPublicKey& key, const MinisignSignature& sig, const std::filesystem::path& file) {
    // Tested before the file is opened, so a wrong key costs no reading. verify_trusted_comment
    // tests it again because it can also be called alone.
    if (sig.key_id != key.key_id) return fail(bad("The update was signed with another key"));
    FileReader reader(file);
    if (!reader.ok()) return fail(AppError::from_errno(errno));
    bool verified = false;
    if (sig.prehashed) {
        std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1)
            return fail(bad("BLAKE2b-512 is unavailable"));
        // each_chunk reports read errors only and ignores what the sink returns, so a failed hash
        // update is remembered here until the digest is finished.
        bool digest_ok = true;
        if (!reader.each_chunk(
                [&](const char* p, std::size_t n) { digest_ok &= EVP_DigestUpdate(ctx.get(), p, n) == 1; })) {
            return fail(AppError::from_errno(errno));
        }
        unsigned char digest[64];
        unsigned int len = 0;
        if (!digest_ok || EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1 || len != 64)
            return fail(bad("hashing the update failed"));
        // The message is the digest's 64 raw bytes, not a hex text of them.
        verified = ed25519_verify(key.key, sig.signature.data(), digest, 64);
    } else {
        // This form signs the content itself and the verify call takes it in one piece, so the
        // whole file is held in memory.
        std::string content;
        if (!reader.each_chunk([&](const char* p, std::size_t n) { content.append(p, n); }))
            return fail(AppError::from_errno(errno));
        verified = ed25519_verify(key.key, sig.signature.data(), content.data(), content.size());
    }
    if (!verified) return fail(bad("The update signature does not verify"));
    return verify_trusted_comment(key, sig);
}

}  // namespace ondrel::updater
