#pragma once
// An X display for windowed tests: the one in DISPLAY, else a private Xvfb started for the test.

#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.hpp"

namespace ondrel::testing {

class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::filesystem::path& log_dir);
    const std::string& name() const { return name_; }  // ":99"

private:
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
};

}  // namespace ondrel::testing
