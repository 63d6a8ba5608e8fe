#pragma once
// Writes a planned copy under the source's own object numbers: each object as the source's bytes hold it
// (a stream's data copied, never decoded), the edits' texts for the objects they replace, an object
// stream copied whole where every member stays as it was and made anew of its remaining members
// otherwise. Only what the plan reached is written.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/pdf_operations/page_ops/copying/copy_plan.hpp"
#include "commands/pdf_operations/page_ops/copying/output_file.hpp"
#include "commands/pdf_operations/page_ops/copying/source_objects.hpp"

namespace ondrel::pdf::copying {

// Throws std::runtime_error when the file cannot be written.
void write_copy(SourceObjects& source, const CopyPlan& plan, OutputFile& out);

// "%PDF-" and the version, and a comment of bytes above 127 that marks the file as binary.
std::string file_header(std::string_view version);

// A stream's data from the source: small ones through the buffer, long ones in the kernel.
void copy_stream_data(SourceObjects& source, std::int64_t offset, std::int64_t length, OutputFile& out);

// A planned object's value: the source's bytes, or the text the plan holds. Valid until the source is
// read again.
std::string_view planned_value(SourceObjects& source, const PlannedObject& planned);

// What follows an object's value as written: a stream's data, and the end of the object.
void end_object(SourceObjects& source, const PlannedObject& planned, OutputFile& out);

// The numbers of the planned objects that `pick` takes, those in the source's file in the order it holds
// them (so it is read front to back), the others after them.
std::vector<std::uint32_t> in_source_order(const CopyPlan& plan, const std::function<bool(const PlannedObject&)>& pick);

}  // namespace ondrel::pdf::copying
