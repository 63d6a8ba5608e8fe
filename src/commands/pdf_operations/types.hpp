#pragma once
// The JSON form of the PDF edit messages exchanged with the page (services/pdf/operations.hpp).

#include "base/json/strict_reader.hpp"
#include "services/pdf/operations.hpp"

namespace ondrel::pdf {

using json::Json;

// Strict readers (every declared field required, null refused, undeclared keys skipped, the array
// form accepted); they throw json::ReadError with the reader's fixed texts.
PdfEditOperation read_operation(const Json& v);
ValidatePdfEditsRequest read_validate_request(const Json& v);
ExecutePdfEditsRequest read_execute_request(const Json& v);

// Writers: keys in declaration order, absent values as null.
Json to_json(const PdfEditOperation& op);
Json to_json(const PdfEditValidationResult& row);
Json to_json(const ValidatePdfEditsResponse& response);
Json to_json(const PdfEditOperationResult& row);
Json to_json(const ShelvedSource& shelved);
Json to_json(const PdfEditCompletedPayload& payload);
Json start_response_json(std::uint64_t total_operations);

}  // namespace ondrel::pdf

namespace ondrel::json {

template <>
struct Reader<pdf::ValidatePdfEditsRequest> {
    static pdf::ValidatePdfEditsRequest read(const Json& v) { return pdf::read_validate_request(v); }
};

template <>
struct Reader<pdf::ExecutePdfEditsRequest> {
    static pdf::ExecutePdfEditsRequest read(const Json& v) { return pdf::read_execute_request(v); }
};

template <>
struct Reader<pdf::PdfEditOperation> {
    static pdf::PdfEditOperation read(const Json& v) { return pdf::read_operation(v); }
};

}  // namespace ondrel::json
