#pragma once
// A small WebDriver client (JSON over HTTP on loopback) for driving our executable through WebKitWebDriver.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.hpp"

namespace ondrel::testing {

using Json = nlohmann::ordered_json;

// WebKitWebDriver on a free loopback port; the browsers it starts inherit `env`.
class WebDriverServer {
public:
    WebDriverServer(const std::vector<std::string>& env, const std::filesystem::path& log_dir);
    const std::string& url() const { return url_; }

private:
    std::string url_;
    std::unique_ptr<ChildProcess> process_;
};

class WebDriverSession {
public:
    // Starts `binary` with `args` as the browser of a new session.
    WebDriverSession(const WebDriverServer& server, const std::string& binary, const std::vector<std::string>& args);
    ~WebDriverSession();
    WebDriverSession(const WebDriverSession&) = delete;
    WebDriverSession& operator=(const WebDriverSession&) = delete;

    Json execute(const std::string& script, const Json& args = Json::array());
    // The script's last argument is the callback that ends it.
    Json execute_async(const std::string& script, const Json& args = Json::array());
    std::string find_css(const std::string& selector);  // element id
    void click(const std::string& element);
    // A right-click in the middle of the element, as a person's mouse does it.
    void context_click(const std::string& element);
    std::string text(const std::string& element);
    std::string attribute(const std::string& element, const std::string& name);
    // Presses and releases each key in turn in the focused element, as a keyboard would (WebDriver key
    // codes: "\uE004" Tab, "\uE007" Enter, "\uE00C" Escape, "\uE015" down arrow).
    void press_keys(const std::vector<std::string>& keys);
    Json window_rect();
    std::string current_url();
    std::string screenshot_png();  // decoded bytes
    // Polls `script` (a boolean expression) until it holds or `timeout` passes.
    bool wait_for(const std::string& expression, std::chrono::milliseconds timeout);

private:
    Json command(const std::string& method, const std::string& path, const Json& body = Json());

    std::string base_;
    std::string session_;
};

// The value of one WebDriver request; throws with the server's error text.
Json webdriver_request(const std::string& method, const std::string& url, const Json& body);

}  // namespace ondrel::testing
