#pragma once
// A source's page tree as its objects' texts give it, read only where it is regular: every node a
// dictionary of type Pages with an array of references as its kids and the count of the pages below it,
// every leaf of type Page, each naming its own node as its parent, nothing reached twice. qpdf would read any other tree with a repair, so it
// is left to qpdf.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/pdf_operations/page_ops/copying/source_objects.hpp"

namespace ondrel::pdf::copying {

struct PageTreeKid {
    bool page = false;
    std::uint32_t index = 0;  // into the tree's pages or nodes
};

struct PageTreeNode {
    ObjectId id;
    std::int32_t parent = -1;  // index of its node; -1 for the root
    std::vector<PageTreeKid> kids;
    std::uint32_t pages = 0;  // the pages below it
    std::string text;         // its dictionary as the file has it
};

struct TreePage {
    ObjectId id;
    std::uint32_t parent = 0;  // index of its node
    std::string text;
};

struct PageTree {
    ObjectId catalog;
    std::vector<PageTreeNode> nodes;  // the root first
    std::vector<TreePage> pages;      // in page order
};

std::optional<PageTree> read_page_tree(SourceObjects& source, ObjectId catalog);

}  // namespace ondrel::pdf::copying
