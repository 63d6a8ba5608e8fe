/*
 * Drives a browser through WebKitWebDriver with blocking JSON requests over HTTP. WebDriverServer
 * starts the driver on a loopback port and returns once it reports ready; a WebDriverSession then
 * opens a session at that URL and sends its commands under the session's path. The traffic passes
 * through webdriver_request, which unwraps the answer's "value" and turns transport, JSON and
 * status errors into exceptions. A session's destructor still sends a request, so the server
 * should run until then.
 */
#include "support/webdriver_client.hpp"

#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace ondrel::testing {

namespace {

// libcurl may deliver one response in several pieces, so each is appended. Returning a count other
// than the one received would abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Binding to port 0 lets the kernel pick an unused port, and getsockname reads back which one it
// was. The socket is closed again so that the driver can bind the port itself.
int free_loopback_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    const int port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

std::string base64_decode(const std::string& text) {
    // Room for 3 bytes per 4 characters, plus 3 spare. For "QUI=" that is 6; EVP_DecodeBlock
    // returns 3, and the single '=' brings the result down to the 2 bytes "AB".
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) throw std::runtime_error("bad base64");
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (text.size() >= 1 && text[text.size() - 1] == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

// The WebDriver standard fixes this key: an element reference is an object that holds the
// element's id under it.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

}  // namespace

Json webdriver_request(const std::string& method, const std::string& url, const Json& body) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) throw std::runtime_error("curl unavailable");
    std::string response;
    const std::string payload = body.is_null() ? "" : body.dump();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // "*" turns proxies off for every host, so a proxy set in the environment cannot catch
    // requests meant for loopback.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    // libcurl keeps only the pointer, so payload must live until the transfer has ended. Requests
    // with other methods go out without a body.
    if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Freed before the checks below, so that none of their exceptions leaks the handle or the
    // header list.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) throw std::runtime_error(std::string("WebDriver request failed: ") + curl_easy_strerror(rc));
    // Parsing with exceptions off yields a discarded value for bad JSON, which lets the error text
    // quote the raw answer.
    const Json answer = Json::parse(response, nullptr, false);
    if (answer.is_discarded()) throw std::runtime_error("WebDriver answered no JSON: " + response);
    if (status >= 400)
        throw std::runtime_error("WebDriver error " + std::to_string(status) + " on " + method + " " + url + ": " +
                                 response);
    // An answer without "value" gives null, the same as an explicit null.
    return answer.contains("value") ? answer["value"] : Json();
}

WebDriverServer::WebDriverServer(const std::vector<std::string>& env, const std::filesystem::path& log_dir) {
    const int port = free_loopback_port();
    url_ = "http://127.0.0.1:" + std::to_string(port);
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/WebKitWebDriver", "--port=" + std::to_string(port), "--host=127.0.0.1"}, env,
        log_dir / "webdriver.log");
    // 200 tries with pauses of 50 ms give the driver about 10 seconds, plus the time the requests
    // take. While it is starting, refused connections throw and simply count as not ready.
    for (int i = 0; i < 200; ++i) {
        try {
            const Json status = webdriver_request("GET", url_ + "/status", Json());
            if (status.value("ready", false)) return;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("WebKitWebDriver did not start");
}

WebDriverSession::WebDriverSession(const WebDriverServer& server, const std::string& binary,
                                   const std::vector<std::string>& args)
    : base_(server.url()) {
    Json options;
    options["binary"] = binary;
    options["args"] = args;
    Json body;
    body["capabilities"]["alwaysMatch"]["webkitgtk:browserOptions"] = options;
    const Json created = webdriver_request("POST", base_ + "/session", body);
    session_ = created.at("sessionId").get<std::string>();
}

// An exception must not leave a destructor, so a driver that no longer answers is ignored here.
WebDriverSession::~WebDriverSession() {
    try {
        webdriver_request("DELETE", base_ + "/session/" + session_, Json());
    } catch (const std::exception&) {
    }
}

Json WebDriverSession::command(const std::string& method, const std::string& path, const Json& body) {
    return webdriver_request(method, base_ + "/session/" + session_ + path, body);
}

// The script sees the items of args as arguments[0], arguments[1] and so on, so values need no
// quoting inside the script text. args has to be a JSON array.
Json WebDriverSession::execute(const std::string& script, const Json& args) {
    return command("POST", "/execute/sync", Json{{"script", script}, {"args", args}});
}

Json WebDriverSession::execute_async(const std::string& script, const Json& args) {
    return command("POST", "/execute/async", Json{{"script", script}, {"args", args}});
}

std::string WebDriverSession::find_css(const std::string& selector) {
    const Json found = command("POST", "/element", Json{{"using", "css selector"}, {"value", selector}});
    return found.at(kElementKey).get<std::string>();
}

void WebDriverSession::click(const std::string& element) {
    // WebDriver expects a JSON object as the body of a POST, even for a command without
    // parameters.
    command("POST", "/element/" + element + "/click", Json::object());
}

void WebDriverSession::press_keys(const std::vector<std::string>& keys) {
    Json actions = Json::array();
    for (const auto& key : keys) {
        actions.push_back({{"type", "keyDown"}, {"value", key}});
        // Each key goes up before the next goes down, so two keys give four steps and are not held
        // together; a chord such as Ctrl+A cannot be made this way.
        actions.push_back({{"type", "keyUp"}, {"value", key}});
    }
    command("POST", "/actions",
            {{"actions", Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", actions}}})}});
    // Releases whatever the virtual keyboard still holds, so the next action sequence starts from
    // a neutral input state.
    command("DELETE", "/actions");
}

void WebDriverSession::context_click(const std::string& element) {
    const Json origin = {{"element-6066-11e4-a52e-4f735466cecf", element}};
    // With an element as origin, x and y count from its centre, so 0, 0 is the middle. Button 2 is
    // the right one in WebDriver, where 0 is left and 1 is middle.
    const Json pointer = {{"type", "pointer"},
                          {"id", "mouse"},
                          {"parameters", {{"pointerType", "mouse"}}},
                          {"actions", Json::array({{{"type", "pointerMove"}, {"x", 0}, {"y", 0}, {"origin", origin}},
                                                   {{"type", "pointerDown"}, {"button", 2}},
                                                   {{"type", "pointerUp"}, {"button", 2}}})}};
    command("POST", "/actions", {{"actions", Json::array({pointer})}});
    command("DELETE", "/actions");
}

std::string WebDriverSession::text(const std::string& element) {
    return command("GET", "/element/" + element + "/text").get<std::string>();
}

std::string WebDriverSession::attribute(const std::string& element, const std::string& name) {
    const Json value = command("GET", "/element/" + element + "/attribute/" + name);
    // A missing attribute comes back as null and gives "", so a caller cannot tell it from an
    // attribute that is present but empty.
    return value.is_string() ? value.get<std::string>() : "";
}

Json WebDriverSession::window_rect() { return command("GET", "/window/rect"); }

std::string WebDriverSession::current_url() { return command("GET", "/url").get<std::string>(); }

std::string WebDriverSession::screenshot_png() {
    return base64_decode(command("GET", "/screenshot").get<std::string>());
}

bool WebDriverSession::wait_for(const std::string& expression, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The time is checked only between tries, so a slow script can overrun the timeout, and a
    // timeout of zero returns false without evaluating anything.
    while (std::chrono::steady_clock::now() < deadline) {
        // Boolean() lets the expression yield any value, such as an element or null. An expression
        // that throws in the page ends the wait with an exception instead of counting as false.
        if (execute("return Boolean(" + expression + ");") == Json(true)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace ondrel::testing
