#include "platform/fs/document_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

std::string elf_bytes() {
    std::ifstream in("/bin/true", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NotADocument, TellsDocumentsFromProgramsScriptsAndLaunchers) {
    testing::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        mode_t mode;
        std::optional<NotADocument> expected;
    };
    const std::string desktop = "[Desktop Entry]\nType=Application\nName=x\nExec=sh -c 'touch /tmp/x'\n";
    const std::vector<Case> cases = {
        // Documents, whatever their mode bits (files on some mounted disks carry every bit).
        {"Invoice 2024.pdf", "%PDF-1.4\n%%EOF\n", 0644, std::nullopt},
        {"scan.pdf", "%PDF-1.4\n%%EOF\n", 0755, std::nullopt},
        {"notes.txt", "plain words\n", 0644, std::nullopt},
        {"ledger.csv", "a,b\n1,2\n", 0600, std::nullopt},
        {"photo.png", "\x89PNG\r\n\x1a\n", 0644, std::nullopt},
        {"page.html", "<!doctype html><p>x</p>", 0644, std::nullopt},
        // Desktop entries by name, and by content under another name.
        {"report.desktop", desktop, 0644, NotADocument::DesktopEntry},
        {"REPORT.DESKTOP", "not even an entry", 0644, NotADocument::DesktopEntry},
        // Programs and scripts by content type, executable or not.
        {"tool", elf_bytes(), 0755, NotADocument::Program},
        {"tool-copy", elf_bytes(), 0644, NotADocument::Program},
        {"run.sh", "#!/bin/sh\necho hi\n", 0644, NotADocument::Program},
        {"run", "#!/bin/sh\necho hi\n", 0755, NotADocument::Program},
        {"tidy.py", "print('x')\n", 0644, NotADocument::Program},
        {"tidy.pl", "#!/usr/bin/perl\n", 0644, NotADocument::Program},
        {"setup.exe", "MZ\x90\0", 0644, NotADocument::Program},
        {"viewer.jar", "PK\x03\x04", 0644, NotADocument::Program},
        {"Tool.AppImage", elf_bytes(), 0755, NotADocument::Program},
        // A text file the desktop would offer to run because it is marked executable.
        {"todo.txt", "buy paper\n", 0700, NotADocument::Executable},
        {"todo2.txt", "buy paper\n", 0604 | S_IXOTH, NotADocument::Executable},
    };
    for (const auto& c : cases) {
        const fs::path p = dir / c.name;
        testing::write_file(p, c.bytes);
        ASSERT_EQ(::chmod(p.c_str(), c.mode), 0) << c.name;
        EXPECT_EQ(not_a_document(p), c.expected) << c.name;
    }
}

TEST(NotADocument, FoldersPassAndSpecialFilesAndMissingPathsDoNot) {
    testing::TempDir dir;
    fs::create_directories(dir / "Clients");
    EXPECT_EQ(not_a_document(dir / "Clients"), std::nullopt);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(not_a_document(dir / "pipe"), NotADocument::Special);
    EXPECT_EQ(not_a_document(dir / "missing.pdf"), NotADocument::Special);
    // A link is judged as the link: the opener is handed only paths with none in them.
    testing::write_file(dir / "a.pdf", "%PDF-1.4\n");
    fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
    EXPECT_EQ(not_a_document(dir / "link.pdf"), NotADocument::Special);
}

}  // namespace
}  // namespace ondrel
