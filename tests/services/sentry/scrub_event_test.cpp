/*
 * Pins down how sensitive data is taken out of event JSON. is_sensitive_key judges a single key,
 * scrub_map applies that judgement to free-form data at any depth, scrub_breadcrumb treats one
 * breadcrumb, and scrub_event applies the rules for each field of the event format. In free-form
 * data a value under a sensitive key becomes "<redacted>", while other strings lose the folders of
 * their paths and the queries of their URLs. scrub_event also cleans the breadcrumbs it holds, so
 * a crumb that was cleaned when recorded goes through the rules twice.
 */
#include "services/sentry/scrub_event.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::sentry {
namespace {

TEST(IsSensitiveKey, Table) {
    // A key is compared as a whole, with case, spaces, hyphens and underscores set aside:
    // "acc-ess_to ken" matches as "accesstoken", but "apiKeyId" and "tokens" do not match, since a
    // sensitive word inside a longer key is not enough. U+212A, the Kelvin sign, lower-cases to k,
    // so that spelling of "token" is caught. The full lower-case form of U+0130 is i plus a
    // combining dot, so "EMAIL" spelled with it is not. Tabs and no-break spaces are not set
    // aside.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"API-Key", true},
        {"api_key", true},
        {"Api Key", true},
        {"APIKEY", true},
        {"Refresh-Token", true},
        {"acc-ess_to ken", true},
        {"TO\u212aEN", true},
        {"password", true},
        {"Authorization", true},
        {"messages", true},
        {"Content", true},
        {"EMAIL", true},
        // Credentials of this program's own that the word list misses.
        {"authToken", true},
        {"grantToken", true},
        {"Set-Cookie", true},
        {"x-api-key", true},
        {"apiKeyId", false},
        {"user_email", false},
        {"tokens", false},
        {"Content-Type", false},
        {"EMA\u0130L", false},
        {"api\tkey", false},
        {"api\u00a0key", false},
        {"", false},
        {"t\u00f6ken", false},
    };
    for (const auto& [key, sensitive] : cases) EXPECT_EQ(is_sensitive_key(key), sensitive) << key;
}

TEST(ScrubMap, RedactsAtAnyDepthAndKeepsKeys) {
    // The object under "password" and the array under "token" are replaced whole instead of being
    // searched, so the result does not show what type the value had. Numbers, booleans and nulls
    // under other keys stay as they are.
    const Json extra = Json::parse(R"({
        "password": {"inner": "x"},
        "api_key": 42,
        "files": [{"token": "t1", "name": "/home/jane/a.pdf"}, {"token": ["t2"], "size": 3}],
        "nested": {"deeper": {"Access-Token": "abc", "ok": true, "n": null}},
        "path": "C:\\Users\\jane\\w2.pdf"
    })");
    const Json expected = Json::parse(R"({
        "password": "<redacted>",
        "api_key": "<redacted>",
        "files": [{"token": "<redacted>", "name": "a.pdf"}, {"token": "<redacted>", "size": 3}],
        "nested": {"deeper": {"Access-Token": "<redacted>", "ok": true, "n": null}},
        "path": "w2.pdf"
    })");
    EXPECT_EQ(scrub_map(extra), expected);
    EXPECT_EQ(scrub_map(extra).dump(), expected.dump());  // same key order
}

TEST(ScrubEvent, CleansTheFieldsOfTheFormat) {
    // Similar values are placed in different fields to show that the field decides. An exception's
    // type and module and a frame's function keep their paths, while value, abs_path and filename
    // are cut to the last part. A "token" under tags is only cleaned as text, so its URL loses the
    // query but is not redacted. In the contexts, members known to the format, such as the os name
    // or the trace op, are kept, and the others are treated as free-form data.
    const Json event = Json::parse(R"({
        "event_id": "0123456789abcdef0123456789abcdef",
        "message": "cannot open /home/jane/Clients/Smith",
        "logentry": {"message": "read /tmp/x/a.pdf", "params": ["/home/jane/b.pdf"], "formatted": "read /tmp/x/a.pdf"},
        "exception": {"values": [{
            "type": "C:\\Users\\jane\\Err.dll",
            "value": "IO error: C:\\Users\\jane\\Err.dll",
            "module": "/home/jane/m.so",
            "stacktrace": {"frames": [{"abs_path": "/home/jane/src/app.tsx", "filename": "C:\\x\\y.ts", "function": "/home/f.js"}]}
        }]},
        "tags": {"token": "https://h.example/a?b", "command": "x"},
        "extra": {"prompt": "hello", "n": 1},
        "contexts": {
            "os": {"type": "os", "name": "/home/n.txt", "kernel_version": "6.1", "user_dir": "/home/jane/x.txt", "email": "a@b"},
            "trace": {"trace_id": "/home/t.txt", "data": {"url": "https://h.example/p?q", "token": "s"}, "op": "/home/o.txt"},
            "otel": {"attributes": {"token": "a"}, "resource": {"p": "/tmp/q/r.csv"}, "x": "/home/u/z.md", "type": "otel"},
            "state": {"type": "state", "state": {"password": "p", "v": "/tmp/a/b.md"}},
            "runtime_like": {"name": "/home/a/b.txt"},
            "app": "not an object"
        },
        "breadcrumbs": {"values": [{"category": "http", "data": {"url": "see https://example.com/x?y=1, then"}}]},
        "request": {"url": "https://h.example/p?secret=1", "query_string": "secret=1", "cookies": "sid=1",
                    "headers": {"Authorization": "Bearer x", "Referer": "https://h.example/r?z"}},
        "user": {"id": "u1", "email": "jane@example.com", "ip_address": "10.0.0.1"},
        "server_name": "box"
    })");
    // Some members are removed and not redacted: query_string and cookies vanish from the request
    // and ip_address from the user, whereas email keeps its key. A context without a known type,
    // such as "runtime_like", is free-form throughout, and one that is not an object passes
    // unchanged.
    const Json expected = Json::parse(R"({
        "event_id": "0123456789abcdef0123456789abcdef",
        "message": "cannot open Smith",
        "logentry": {"message": "read a.pdf", "params": ["b.pdf"], "formatted": "read a.pdf"},
        "exception": {"values": [{
            "type": "C:\\Users\\jane\\Err.dll",
            "value": "IO error: Err.dll",
            "module": "/home/jane/m.so",
            "stacktrace": {"frames": [{"abs_path": "app.tsx", "filename": "y.ts", "function": "/home/f.js"}]}
        }]},
        "tags": {"token": "https://h.example/a", "command": "x"},
        "extra": {"prompt": "<redacted>", "n": 1},
        "contexts": {
            "os": {"type": "os", "name": "/home/n.txt", "kernel_version": "6.1", "user_dir": "x.txt", "email": "<redacted>"},
            "trace": {"trace_id": "/home/t.txt", "data": {"url": "https://h.example/p", "token": "<redacted>"}, "op": "/home/o.txt"},
            "otel": {"attributes": {"token": "<redacted>"}, "resource": {"p": "r.csv"}, "x": "z.md", "type": "otel"},
            "state": {"type": "state", "state": {"password": "<redacted>", "v": "b.md"}},
            "runtime_like": {"name": "b.txt"},
            "app": "not an object"
        },
        "breadcrumbs": {"values": [{"category": "http", "data": {"url": "see https://example.com/x"}}]},
        "request": {"url": "https://h.example/p",
                    "headers": {"Authorization": "<redacted>", "Referer": "https://h.example/r"}},
        "user": {"id": "u1", "email": "<redacted>"},
        "server_name": "box"
    })");
    const Json got = scrub_event(event);
    EXPECT_EQ(got, expected) << got.dump(2);
}

TEST(ScrubEvent, AnEmptyEventAndBareArraysOfThePageForm) {
    // With nothing to clean, the dump must be identical, so no empty sections may be added and the
    // key order has to stay.
    const Json empty = Json::parse(R"({"event_id": "e", "level": "error", "platform": "javascript"})");
    EXPECT_EQ(scrub_event(empty).dump(), empty.dump());

    // These lists may come as a bare array or as an object with "values". Both shapes are cleaned,
    // and the result keeps the shape it came in.
    const Json bare =
        Json::parse(R"({"exception": [{"value": "/tmp/a/b.pdf"}], "breadcrumbs": [{"message": "/tmp/c/d.pdf"}]})");
    EXPECT_EQ(scrub_event(bare),
              Json::parse(R"({"exception": [{"value": "b.pdf"}], "breadcrumbs": [{"message": "d.pdf"}]})"));
}

TEST(ScrubBreadcrumb, Table) {
    struct Case {
        const char* crumb;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {R"({"category": "http", "data": {"url": "see https://example.com/x?y=1, then"}})",
         R"({"category": "http", "data": {"url": "see https://example.com/x"}})"},
        {R"({"category": "HTTP", "data": {"url": "see https://example.com/x?y=1, then"}})",
         R"({"category": "HTTP", "data": {"url": "see https://example.com/x, then"}})"},
        {R"({"category": "fetch", "data": {"url": "https://h.example/a%2541"}})",
         R"({"category": "fetch", "data": {"url": "https://h.example/a%41"}})"},
        {R"({"category": "xhr", "data": {"url": {"url": "x?y https://h.example/p?q", "token": 1}}})",
         R"({"category": "xhr", "data": {"url": {"url": "x?y https://h.example/p", "token": "<redacted>"}}})"},
        {R"({"category": "fetch", "data": {"URL": "see https://example.com/x?y=1, then", "url": 5}})",
         R"({"category": "fetch", "data": {"URL": "see https://example.com/x, then", "url": 5}})"},
        {R"({"data": {"url": "https://example.com/x?y, z"}})", R"({"data": {"url": "https://example.com/x, z"}})"},
        {R"({"category": "fetch", "data": {"Authorization": "Bearer abc", "url": "https://h/x"}})",
         R"({"category": "fetch", "data": {"Authorization": "<redacted>", "url": "https://h/x"}})"},
        {R"({"message": "open /home/jane/x.pdf", "type": "/home/t.txt", "level": "info", "data": "/home/a/b.txt"})",
         R"({"message": "open x.pdf", "type": "/home/t.txt", "level": "info", "data": "/home/a/b.txt"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scrub_breadcrumb(Json::parse(c.crumb)), Json::parse(c.expected)) << c.crumb;
    }
}

// Cleaning a URL twice is not the same as cleaning it once, because each pass decodes one level of
// percent escapes: "%2541" becomes "%41" when the crumb is recorded and "A" when scrub_event
// cleans it again.
TEST(ScrubBreadcrumb, APercentEscapeIsDecodedAgainInsideAnEvent) {
    const Json recorded =
        scrub_breadcrumb(Json::parse(R"({"category": "fetch", "data": {"url": "https://h.example/a%2541"}})"));
    // Json::array makes sure that the single crumb ends up in an array; plain braces around one
    // element can be taken as a copy of it, depending on the compiler.
    Json event = {{"breadcrumbs", {{"values", Json::array({recorded})}}}};
    EXPECT_EQ(scrub_event(event)["breadcrumbs"]["values"][0]["data"]["url"], "https://h.example/aA");
}

}  // namespace
}  // namespace ondrel::sentry
