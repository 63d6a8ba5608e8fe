// The web context the windowed shell makes for the app's pages caches as for one document: no memory
// cache of resources and no cache of pages left.

#include "platform/shell/gtk/page_memory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "platform/shell/gtk/gtk_shell.hpp"
#include "support/in_process_window.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::gtk {
namespace {

TEST(PageMemory, TheShellsWebContextCachesAsForOneDocument) {
    testing::TempDir root;
    testing::InProcessWindow window(root.path());
    ASSERT_EQ(window.error(), "");
    std::optional<WebKitCacheModel> cache_model;
    bool main_view_on_it = false;
    std::thread closer;
    const int code = window.run([&] {
        auto* shell = dynamic_cast<GtkShell*>(&window.app().shell());
        if (shell != nullptr) {
            cache_model = webkit_web_context_get_cache_model(shell->web_context());
            const ShellWindow* main = shell->find_window("main");
            main_view_on_it = main != nullptr && main->view != nullptr &&
                              webkit_web_view_get_context(main->view) == shell->web_context();
        }
        // The shell's calls come from other threads, as the page's do.
        closer = std::thread([&] { window.app().shell().exit(0); });
    });
    closer.join();
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(cache_model.has_value()) << "the shell is not the windowed one";
    EXPECT_EQ(*cache_model, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    EXPECT_TRUE(main_view_on_it);
}

}  // namespace
}  // namespace ondrel::gtk
