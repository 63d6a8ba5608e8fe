/*
 * Runs one GET and feeds its body, piece by piece, into a Sink that either appends to a string or
 * writes to a descriptor. perform() builds the client and the request, sends it, and folds the
 * ways a transfer can end into one Result. http_get() and http_download() differ in where the sink
 * puts the bytes and in whether the status is judged.
 */
#include "platform/http/http_fetch.hpp"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/http/client.hpp"

namespace ondrel {

namespace {

// One text in the program, handed to the client as it stands (an update tells itself apart by it).
constexpr const char* kUserAgent = "ondrel-desktop/1.1.0";

struct Sink {
    std::size_t max_bytes = 0;
    std::size_t received = 0;
    bool too_large = false;
    std::string* text = nullptr;  // or
    int fd = -1;
    int write_errno = 0;

    bool take(std::string_view piece) {
        // A piece that would pass the limit is refused whole: with max_bytes 10 and 8 received, a
        // piece of 3 adds nothing and ends the transfer.
        if (received + piece.size() > max_bytes) {
            too_large = true;
            return false;
        }
        received += piece.size();
        if (text != nullptr) {
            text->append(piece);
            return true;
        }
        // write() may take only part of a piece, so the rest is offered again until nothing is
        // left.
        while (!piece.empty()) {
            const ssize_t w = ::write(fd, piece.data(), piece.size());
            if (w < 0) {
                if (errno == EINTR) continue;
                write_errno = errno;
                return false;
            }
            piece.remove_prefix(static_cast<std::size_t>(w));
        }
        return true;
    }
};

Result<long> perform(const std::string& url, const FetchLimits& limits, Sink& sink) {
    http::Limits bounds;
    bounds.connect = std::chrono::seconds(15);
    // Zero, here and for the stall, leaves the bound unset instead of setting a limit of zero.
    if (limits.timeout.count() > 0) bounds.total = limits.timeout;
    if (limits.stall.count() > 0) bounds.stall_time = limits.stall;
    const http::Client client(bounds);
    http::Request request;
    request.url = url;
    request.user_agent = kUserAgent;
    request.max_redirects = 5;
    request.on_body = [&sink](std::string_view piece) { return sink.take(piece); };

    const auto sent = client.send(request);
    const http::HttpError* failure = http::failure_of(sent);
    if (failure != nullptr && failure->stalled) {
        return fail(
            AppError::network("fetch failed: nothing was received for " + std::to_string(limits.stall.count()) + " s"));
    }
    // A sink that refuses a piece also shows up as a body that broke off, so its own reasons are
    // checked before the general failure; otherwise the caller would read of an aborted transfer
    // and not of the cause.
    if (sink.too_large) return fail(AppError::network("fetch failed: the response is larger than allowed"));
    if (sink.write_errno != 0) return fail(AppError::from_errno(sink.write_errno));
    if (failure != nullptr) {
        return fail(AppError::network("fetch failed: " + failure->explain()));
    }
    return sent->status;
}

}  // namespace

Result<FetchedText> http_get(const std::string& url, const FetchLimits& limits) {
    FetchedText out;
    Sink sink;
    sink.max_bytes = limits.max_bytes;
    sink.text = &out.body;
    auto status = perform(url, limits, sink);
    if (!status) return fail(status.error());
    out.status = *status;
    return out;
}

Status http_download(const std::string& url, int fd, const FetchLimits& limits) {
    Sink sink;
    sink.max_bytes = limits.max_bytes;
    sink.fd = fd;
    auto status = perform(url, limits, sink);
    if (!status) return fail(status.error());
    // The status is judged after the transfer, so on a failure `fd` may already hold bytes.
    if (*status < 200 || *status > 299) {
        return fail(AppError::network("Download failed with status " + std::to_string(*status)));
    }
    return {};
}

}  // namespace ondrel
