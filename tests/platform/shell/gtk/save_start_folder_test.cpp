#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/shell/gtk/gtk_shell.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::gtk {
namespace {

// The desktop's documents folder, read from the user's folder settings as GLib reads it once per process:
// each test here runs in a process of its own.
struct UserFolders {
    testing::TempDir home;
    explicit UserFolders(const char* documents_line) {
        std::filesystem::create_directories(home / ".config");
        testing::write_file(home / ".config/user-dirs.dirs", documents_line);
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    }
};

TEST(SaveStartFolder, IsTheDocumentsFolderWhenItExists) {
    UserFolders folders("XDG_DOCUMENTS_DIR=\"$HOME/Client papers\"\n");
    std::filesystem::create_directories(folders.home / "Client papers");
    EXPECT_EQ(save_start_folder(), (folders.home / "Client papers").string());
}

TEST(SaveStartFolder, IsTheHomeFolderWithoutADocumentsFolder) {
    UserFolders folders("XDG_DOCUMENTS_DIR=\"$HOME/Not made\"\n");
    EXPECT_EQ(save_start_folder(), folders.home.path().string());
}

}  // namespace
}  // namespace ondrel::gtk
