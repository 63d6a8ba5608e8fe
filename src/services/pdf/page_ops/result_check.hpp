#pragma once
// A written result is read back with qpdf before it is published, as every file operation is verified:
// a file qpdf cannot read without repairing it, or whose pages are not the ones the operation planned,
// is never reported as done.

#include <cstdint>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "base/app_error.hpp"

namespace ondrel::pdf {

struct PlannedResult {
    std::uint32_t pages = 0;
    // Each page's effective rotation in page order; empty when the operation turns no page.
    std::vector<std::int32_t> rotations;
};

// The plan of a result that holds `pages` in this order, with their rotations when `with_rotations`.
PlannedResult planned_pages(const std::vector<QPDFObjectHandle>& pages, bool with_rotations);

// The document in the open file `fd` (read from its start, the file left open) is as planned; else a
// FileSystem error saying what differs.
Status check_written(int fd, const PlannedResult& planned);

}  // namespace ondrel::pdf
