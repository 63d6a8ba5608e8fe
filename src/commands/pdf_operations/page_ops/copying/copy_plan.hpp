#pragma once
// Which objects a copy writes: those its trailer reaches, through the edits' new texts where they replace
// an object and never through an object the edits take away. Nothing else of the source is written.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "commands/pdf_operations/page_ops/copying/page_edits.hpp"
#include "commands/pdf_operations/page_ops/copying/source_objects.hpp"

namespace ondrel::pdf::copying {

enum class Place : std::uint8_t { None, File, Member, Replaced };

struct PlannedObject {
    Place place = Place::None;
    bool is_stream = false;
    std::uint16_t generation = 0;
    std::uint32_t stream = 0;  // Member, Replaced: the object stream that held it (0: the file)
    std::uint32_t length = 0;  // File: the value's text
    std::int64_t offset = 0;
    std::int64_t data_offset = 0;  // File: a stream's data
    std::int64_t data_length = 0;
    std::string_view text;  // Member, Replaced: the value's text (in a decoded object stream or the edits)
};

struct CopyPlan {
    std::vector<PlannedObject> objects;  // by object number; every number a written text names is below
};

// nullopt when an object reached is not one to copy, or a text names a number beyond the source's table
// (the document is then left to qpdf).
std::optional<CopyPlan> plan_reachable(SourceObjects& source, const Edits& edits, std::string_view trailer_entries);

}  // namespace ondrel::pdf::copying
