/*
 * Creates uniquely named folders for tests and deletes them with their contents on destruction,
 * and reads and writes whole files as bytes. The default constructor passes the temporary folder
 * to the one that takes a base.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace ondrel::testing {

namespace {
std::filesystem::path temporary_base() {
    const char* base = std::getenv("TMPDIR");
    return base && base[0] ? base : "/tmp";
}
}  // namespace

TempDir::TempDir() : TempDir(temporary_base()) {}

TempDir::TempDir(const std::filesystem::path& base) {
    std::filesystem::create_directories(base);
    std::string tmpl = (base / "ondrel-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it gets the string's own writable buffer, and
    // path_ is copied only afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

std::filesystem::path trash_capable_base() {
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) return temporary_base();
    return std::filesystem::path(home) / "tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable so they can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Runs before increment() enters the folder, so one without read permission is opened up
        // in time. Links are skipped because permissions() follows them and would change their
        // target.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A file that cannot be opened gives an empty string, not an exception.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace ondrel::testing
