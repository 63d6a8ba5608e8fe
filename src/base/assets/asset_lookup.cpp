/*
 * Serves embedded assets in two steps: resolve_asset_key turns a request path into a key present
 * in the table, and read_asset looks that key up and decompresses its Brotli bytes. The same key
 * selects the page's script hashes. The table is only read and no result is cached.
 */
#include "base/assets/asset_lookup.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace ondrel {

namespace {

const EmbeddedAsset* find_asset(const EmbeddedAssetTable& table, std::string_view key) {
    // The generator writes the entries sorted by key.
    const auto it = std::lower_bound(table.assets.begin(), table.assets.end(), key,
                                     [](const EmbeddedAsset& a, std::string_view k) { return a.path < k; });
    // lower_bound stops at the first path not less than the key, so only the equality test tells a
    // hit from a neighbour. In an unsorted table, assets that are present could be missed.
    if (it == table.assets.end() || it->path != key) return nullptr;
    return &*it;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct DecoderFree {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" passes with 0 + 2 < 3, while a trailing "%4"
        // is copied as written.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For "%2F" this is 2 * 16 + 15 = 47, a slash. Skipping two here and one in the
                // loop header passes the whole escape, so decoded output is not decoded again.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<std::string> resolve_asset_key(const EmbeddedAssetTable& table, std::string_view request_path) {
    std::string path = percent_decode(request_path);
    // One trailing slash is dropped: "/docs/" becomes "/docs", and "/" becomes empty and takes the
    // entry page on the next step. That step also leaves the path non-empty, which front() needs.
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty() || path == "/") path = "/index.html";
    if (path.front() != '/') path.insert(path.begin(), '/');
    // "/docs" tries "/docs", "/docs.html", "/docs/index.html" and "/index.html" in turn, so
    // nullopt means that the table lacks even the entry page.
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
        if (find_asset(table, candidate) != nullptr) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> read_asset(const EmbeddedAssetTable& table, std::string_view key) {
    const EmbeddedAsset* asset = find_asset(table, key);
    if (asset == nullptr) return std::nullopt;
    std::unique_ptr<BrotliDecoderState, DecoderFree> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;
    std::string out;
    std::size_t available_in = asset->brotli.size();
    const std::uint8_t* next_in = asset->brotli.data();
    std::array<std::uint8_t, 64 * 1024> buffer{};
    for (;;) {
        // The output window starts afresh each round, while the decoder itself advances next_in
        // and available_in, which therefore live outside the loop.
        std::size_t available_out = buffer.size();
        std::uint8_t* next_out = buffer.data();
        const auto result =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // What was produced is the buffer size less the room left over. It is appended before the
        // result is checked, because the call that reports success can also deliver the last
        // bytes.
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
        if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::nullopt;  // truncated entry
    }
}

std::vector<std::string> script_hashes_for(const EmbeddedAssetTable& table, std::string_view key) {
    std::vector<std::string> hashes = table.global_script_hashes;
    // A key without hashes of its own gets just the global ones.
    if (const auto it = table.page_hashes.find(std::string(key)); it != table.page_hashes.end()) {
        hashes.insert(hashes.end(), it->second.begin(), it->second.end());
    }
    return hashes;
}

}  // namespace ondrel
