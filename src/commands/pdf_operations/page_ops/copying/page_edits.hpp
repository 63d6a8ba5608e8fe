#pragma once
// What a page operation changes in a source's page tree, as the new texts of the objects it changes and
// the objects it takes away. Everything else is copied as the file holds it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/pdf_operations/page_ops/copying/page_tree.hpp"

namespace ondrel::pdf::copying {

struct Edits {
    std::unordered_map<std::uint32_t, std::string> replaced;  // object number: its new value
    std::vector<bool> removed;                                // by object number: gone, so null wherever named
};

std::string reference_text(ObjectId id);

// `dict` with each entry of `set` in place of the entry of the same key (or added), and the keys of
// `dropped` left out. `dict` is the text of a sound dictionary.
std::string edited_dictionary(std::string_view dict, const std::vector<std::pair<std::string_view, std::string>>& set,
                              const std::vector<std::string_view>& dropped = {});

// Only the pages marked in `kept` (by page index) stay. The tree keeps its shape: the nodes above a page
// that goes get their kids and counts anew, and a node left without pages goes with its pages.
Edits keep_pages(const PageTree& tree, const std::vector<bool>& kept, std::uint32_t object_count);

// The pages in `order` (page indices) as the direct kids of the root. What a page inherited from a node
// between it and the root moves onto the page, since those nodes go.
Edits flatten_pages(const PageTree& tree, const std::vector<std::uint32_t>& order, std::uint32_t object_count);

// The page's rotation as a viewer shows it, as `page_rotation` of rotation.hpp reads it: its own /Rotate,
// else the nearest node's above it, snapped to a multiple of 90; nullopt when a value cannot be read.
std::optional<std::int32_t> tree_page_rotation(SourceObjects& source, const PageTree& tree, const TreePage& page);

// The page with /Rotate set to `degrees`, as text.
std::string rotated_page(const TreePage& page, std::int32_t degrees);

// The entries a page inherits from the nodes above it up to (not including) `stop`: /MediaBox, /CropBox,
// /Resources and /Rotate where the page has none of its own, each from the nearest node that has it.
std::vector<std::pair<std::string_view, std::string>> inherited_entries(const PageTree& tree, const TreePage& page,
                                                                        std::int32_t stop);

}  // namespace ondrel::pdf::copying
