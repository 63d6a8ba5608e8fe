#include "base/json/append_dump.hpp"

#include <clocale>
#include <memory>
#include <optional>

namespace ondrel::json {

namespace {

using Json = nlohmann::ordered_json;

// The serializer's output, pointed at the caller's string for the length of one call.
class StringTarget final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    void write_character(char c) override { out->push_back(c); }
    void write_characters(const char* s, std::size_t length) override { out->append(s, length); }

    std::string* out = nullptr;
};

char first_char(const char* s) { return s == nullptr ? '\0' : *s; }

// One serializer per thread: making one allocates its output and a 512-byte indentation buffer. It
// keeps the locale's number separators it was made under, so a change of locale makes a new one.
class Writer {
public:
    void dump(std::string& out, const Json& value, bool ensure_ascii) {
        const std::lconv* locale = std::localeconv();
        const char decimal_point = first_char(locale->decimal_point);
        const char thousands_sep = first_char(locale->thousands_sep);
        if (!serializer_ || decimal_point != decimal_point_ || thousands_sep != thousands_sep_) {
            serializer_.emplace(target_, ' ', Json::error_handler_t::replace);
            decimal_point_ = decimal_point;
            thousands_sep_ = thousands_sep;
        }
        target_->out = &out;
        serializer_->dump(value, false, ensure_ascii, 0);
        target_->out = nullptr;
    }

private:
    std::shared_ptr<StringTarget> target_ = std::make_shared<StringTarget>();
    std::optional<nlohmann::detail::serializer<Json>> serializer_;
    char decimal_point_ = '\0';
    char thousands_sep_ = '\0';
};

}  // namespace

void append_dump(std::string& out, const Json& value, bool ensure_ascii) {
    thread_local Writer writer;
    writer.dump(out, value, ensure_ascii);
}

}  // namespace ondrel::json
