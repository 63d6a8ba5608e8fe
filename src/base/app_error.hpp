/*
 * Defines the error value and the std::expected aliases that carry it. A failing function builds
 * an AppError through a named factory or from an errno, wraps it with fail() and returns it as a
 * Result or Status. Whoever receives it picks the display, debug or JSON form.
 */
#pragma once
// The one error type of every command: a kind and one message text, nothing else.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ondrel {

// The values index the name table in app_error.cpp, so a new kind needs its row at the same
// position there. The order here is therefore not free to change alone.
enum class AppErrorKind {
    Io,
    FileSystem,
    PathValidation,
    PathOutsideGrant,
    PlanValidation,
    Serialization,
    Upload,
    Network,
    StorageNotFound,
    Database,
};

class AppError {
public:
    AppError(AppErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    // The factories take the bare message; display() puts the kind's prefix in front, so a message
    // that already has it would show it twice.
    static AppError io(std::string m) { return {AppErrorKind::Io, std::move(m)}; }
    static AppError file_system(std::string m) { return {AppErrorKind::FileSystem, std::move(m)}; }
    static AppError path_validation(std::string m) { return {AppErrorKind::PathValidation, std::move(m)}; }
    static AppError path_outside_grant(std::string m) { return {AppErrorKind::PathOutsideGrant, std::move(m)}; }
    static AppError plan_validation(std::string m) { return {AppErrorKind::PlanValidation, std::move(m)}; }
    static AppError serialization(std::string m) { return {AppErrorKind::Serialization, std::move(m)}; }
    static AppError upload(std::string m) { return {AppErrorKind::Upload, std::move(m)}; }
    static AppError network(std::string m) { return {AppErrorKind::Network, std::move(m)}; }
    static AppError storage_not_found(std::string m) { return {AppErrorKind::StorageNotFound, std::move(m)}; }
    static AppError database(std::string m) { return {AppErrorKind::Database, std::move(m)}; }

    // An operating-system failure: "<system text> (os error N)".
    static AppError from_errno(int err);

    AppErrorKind kind() const { return kind_; }
    const std::string& message() const { return message_; }

    std::string_view variant_name() const;
    std::string display() const;             // prefix + message, unescaped
    std::string debug() const;               // Variant("escaped message")
    nlohmann::ordered_json to_json() const;  // {"Variant": "message"}

    // Equality covers the kind and the exact message text.
    bool operator==(const AppError&) const = default;

private:
    AppErrorKind kind_;
    std::string message_;
};

std::string_view variant_name(AppErrorKind kind);
std::string_view display_prefix(AppErrorKind kind);

// "No such file or directory (os error 2)"
std::string os_error_text(int err);

// Status has no value to carry: a default-constructed one means success.
template <class T>
using Result = std::expected<T, AppError>;
using Status = Result<void>;

// std::unexpected converts to a Result of whatever T the calling function returns, so one helper
// serves them all.
inline std::unexpected<AppError> fail(AppError e) { return std::unexpected<AppError>(std::move(e)); }

}  // namespace ondrel
