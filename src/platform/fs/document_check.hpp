#pragma once
// Whether the desktop would open a file as a document. Handing a program, a script or a desktop entry
// to its "default application" runs it, so those are never opened on a page's request.

#include <filesystem>
#include <optional>

namespace ondrel {

enum class NotADocument {
    DesktopEntry,  // a launcher: opening it starts the program it names
    Program,       // an executable or a script by its content type
    Executable,    // a text file marked executable: the desktop would offer to run it
    Special,       // neither a regular file nor a folder
};

// nullopt for a folder or a document; else why the path is not one. The path is taken as it stands (a
// link is not followed); a path that cannot be read is answered as Special.
std::optional<NotADocument> not_a_document(const std::filesystem::path& path);

}  // namespace ondrel
