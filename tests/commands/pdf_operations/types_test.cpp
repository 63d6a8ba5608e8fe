/*
 * Checks the readers that turn JSON into PDF edit operations and requests, and the writers that
 * turn operations, results and payloads back into JSON. The reader tests compare either the
 * finished value or the exact text of the `json::ReadError`, which small helpers catch and return
 * as a string. The writer tests compare dumped text, so key order counts. The last test joins both
 * directions. The cases share no state and can run in any order.
 */
#include "commands/pdf_operations/types.hpp"

#include <gtest/gtest.h>

namespace ondrel::pdf {
namespace {

// Runs the callback at once, so the callers' lambdas may capture their arguments by reference.
// Only `json::ReadError` is caught; another kind of exception escapes and fails the test. The text
// `(no error)` makes a read that wrongly succeeds show up as a clear mismatch.
std::string read_error(const std::function<void()>& f) {
    try {
        f();
    } catch (const json::ReadError& e) {
        return e.what();
    }
    return "(no error)";
}

std::string operation_error(const std::string& text) {
    return read_error([&] { read_operation(Json::parse(text)); });
}

std::string validate_error(const std::string& text) {
    return read_error([&] { read_validate_request(Json::parse(text)); });
}

std::string execute_error(const std::string& text) {
    return read_error([&] { read_execute_request(Json::parse(text)); });
}

// Here the tag comes last in the object, so the reader has to find the kind before it can
// interpret the fields in front of it.
TEST(PdfEditOperationReader, ReadsEveryKindWithTheTagAnywhere) {
    const auto rotate = read_operation(Json::parse(
        R"({"sourcePath":"a.pdf","pageNumbers":[1,2],"rotationDegrees":-90,"outputPath":"b.pdf","operationType":"rotatePages"})"));
    EXPECT_EQ(rotate, PdfEditOperation(RotatePages{"a.pdf", {1, 2}, -90, "b.pdf"}));

    // The `label` inside the orientation entry is not a declared field and is dropped, leaving the
    // pair 2 and -90. Angles may be negative.
    const auto autorot = read_operation(Json::parse(
        R"({"operationType":"autoRotatePages","sourcePath":"a.pdf","pageOrientations":[{"pageNumber":2,"originalOrientationAngle":-90,"label":"x"}],"outputPath":"o.pdf"})"));
    EXPECT_EQ(autorot, PdfEditOperation(AutoRotatePages{"a.pdf", {{2, -90}}, "o.pdf"}));

    // An empty exclusion list is accepted by the reader, and the unknown `comment` key is skipped
    // whatever its type.
    EXPECT_EQ(
        read_operation(Json::parse(
            R"({"operationType":"deletePages","sourcePath":"a","excludePageNumbers":[],"outputPath":"o","comment":1})")),
        PdfEditOperation(DeletePages{"a", {}, "o"}));
    EXPECT_EQ(read_operation(Json::parse(
                  R"({"operationType":"reorderPages","sourcePath":"a","newOrder":[2,1],"outputPath":"o"})")),
              PdfEditOperation(ReorderPages{"a", {2, 1}, "o"}));
    EXPECT_EQ(read_operation(Json::parse(R"({"operationType":"merge","sourcePaths":["a","b"],"outputPath":"o"})")),
              PdfEditOperation(Merge{{"a", "b"}, "o"}));
    // Fields of other kinds are undeclared here and skipped.
    EXPECT_EQ(
        read_operation(Json::parse(
            R"({"operationType":"split","sourcePath":"a","outputPath":"x","segments":[{"startPage":1,"endPage":2,"outputPath":"p1","label":"l"}]})")),
        PdfEditOperation(Split{"a", {{1, 2, "p1"}}}));
}

// In the array form the values are matched by position after the tag, in the order of the declared
// fields.
TEST(PdfEditOperationReader, ArrayFormStartsWithTheTag) {
    EXPECT_EQ(read_operation(Json::parse(R"(["merge",["a.pdf","b.pdf"],"o.pdf"])")),
              PdfEditOperation(Merge{{"a.pdf", "b.pdf"}, "o.pdf"}));
    // The tag is not counted: the array has two elements, one is used up as the tag, and the
    // remaining 1 falls short of the 2 that a merge needs.
    EXPECT_EQ(operation_error(R"(["merge",["a.pdf"]])"),
              "invalid length 1, expected struct variant PdfEditOperation::Merge with 2 elements");
}

// One input and the exact message it must give. The pointers refer to string literals, which live
// as long as the program, so gtest can keep copies of the struct.
struct ReaderCase {
    const char* json;
    const char* message;
};

class OperationReaderErrors : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(OperationReaderErrors, GivesTheReadersText) { EXPECT_EQ(operation_error(GetParam().json), GetParam().message); }

// The rows cover the tag, missing fields, wrong types and number ranges. Variant names are
// case-sensitive, so `RotatePages` is unknown. `9e1` equals 90 but is written as a floating point
// number and is refused for an integer. 4294967296 is one more than the largest u32, 4294967295.
// Messages do not name the field that held a wrong value, only the value and what was expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, OperationReaderErrors,
    ::testing::Values(
        ReaderCase{R"({"sourcePaths":["a","b"]})", "missing field `operationType`"},
        ReaderCase{R"({"operationType":"merge","sourcePaths":["a","b"]})", "missing field `outputPath`"},
        ReaderCase{R"({"operationType":"split","sourcePath":"a"})", "missing field `segments`"},
        ReaderCase{R"({"operationType":"RotatePages"})",
                   "unknown variant `RotatePages`, expected one of `rotatePages`, `autoRotatePages`, `deletePages`, "
                   "`reorderPages`, `merge`, `split`"},
        ReaderCase{R"({"operationType":1})", "invalid type: integer `1`, expected variant identifier"},
        ReaderCase{R"("rotate")", "invalid type: string \"rotate\", expected internally tagged enum PdfEditOperation"},
        ReaderCase{
            R"({"operationType":"rotatePages","sourcePath":"a","pageNumbers":[-1],"rotationDegrees":90,"outputPath":"o"})",
            "invalid value: integer `-1`, expected u32"},
        ReaderCase{
            R"({"operationType":"rotatePages","sourcePath":"a","pageNumbers":[1],"rotationDegrees":9e1,"outputPath":"o"})",
            "invalid type: floating point `90.0`, expected i32"},
        ReaderCase{
            R"({"operationType":"rotatePages","sourcePath":null,"pageNumbers":[1],"rotationDegrees":90,"outputPath":"o"})",
            "invalid type: null, expected a string"},
        ReaderCase{
            R"({"operationType":"split","sourcePath":"a","segments":[{"startPage":4294967296,"endPage":1,"outputPath":"o"}]})",
            "invalid value: integer `4294967296`, expected u32"},
        ReaderCase{R"({"operationType":"split","sourcePath":"a","segments":[1]})",
                   "invalid type: integer `1`, expected struct SplitSegment"},
        ReaderCase{
            R"({"operationType":"autoRotatePages","sourcePath":"a","pageOrientations":[{"pageNumber":1}],"outputPath":"o"})",
            "missing field `originalOrientationAngle`"},
        ReaderCase{R"({"operationType":"merge","sourcePaths":"a","outputPath":"o"})",
                   "invalid type: string \"a\", expected a sequence"},
        // A wrong value is reported before a missing field.
        ReaderCase{R"({"operationType":"rotatePages","sourcePath":"a","pageNumbers":true})",
                   "invalid type: boolean `true`, expected a sequence"}));

// The empty delimiter passes here: the reader checks types, and the single-character rule is not
// its concern. `toolCallId` is not a field of this request, so it is skipped like `extra`.
TEST(PdfEditRequestReader, ValidateRequestSkipsUnknownKeysAndToolCallId) {
    const auto r = read_validate_request(
        Json::parse(R"({"pickedRoot":"/r","operations":[],"delimiter":"","toolCallId":"t","extra":{"x":1}})"));
    EXPECT_EQ(r.picked_root, "/r");
    EXPECT_TRUE(r.operations.empty());
    EXPECT_EQ(r.delimiter, "");
}

TEST(PdfEditRequestReader, ExecuteRequestAndItsArrayForm) {
    const auto r = read_execute_request(Json::parse(
        R"({"pickedRoot":"/r","toolCallId":"call-1","operations":[{"operationType":"merge","sourcePaths":["a","b"],"outputPath":"o"}],"delimiter":"-"})"));
    EXPECT_EQ(r.tool_call_id, "call-1");
    ASSERT_EQ(r.operations.size(), 1u);
    EXPECT_EQ(r.delimiter, "-");
    // By position the array holds the root, the tool call id, the operations and the delimiter.
    const auto a = read_execute_request(Json::parse(R"(["/r","t",[],"-"])"));
    EXPECT_EQ(a.picked_root, "/r");
    EXPECT_EQ(a.tool_call_id, "t");
}

TEST(PdfEditRequestReader, ErrorsInTheirOrder) {
    EXPECT_EQ(validate_error(R"({"pickedRoot":"/r","operations":[]})"), "missing field `delimiter`");
    // A null is not the same as an absent key: it counts as a value of the wrong type, so the
    // message differs from the one above.
    EXPECT_EQ(validate_error(R"({"pickedRoot":"/r","operations":[],"delimiter":null})"),
              "invalid type: null, expected a string");
    // Key names are case-sensitive. `PickedRoot` is skipped as unknown, and the real field is then
    // reported as missing.
    EXPECT_EQ(validate_error(R"({"PickedRoot":"/r","operations":[],"delimiter":"-"})"), "missing field `pickedRoot`");
    EXPECT_EQ(execute_error(R"({"pickedRoot":"/r","operations":[],"delimiter":"-"})"), "missing field `toolCallId`");
    EXPECT_EQ(execute_error(R"({"pickedRoot":"/r","toolCallId":null,"operations":[],"delimiter":"-"})"),
              "invalid type: null, expected a string");
    // Sorted key order: `delimiter` is visited before `pickedRoot`.
    EXPECT_EQ(validate_error(R"({"pickedRoot":1,"operations":[],"delimiter":2})"),
              "invalid type: integer `2`, expected a string");
    // The count is that of the whole array, 3 out of 4, since a request has no tag to take off.
    EXPECT_EQ(execute_error(R"(["/r","t",[]])"),
              "invalid length 3, expected struct ExecutePdfEditsRequest with 4 elements");
    EXPECT_EQ(validate_error(R"("x")"), "invalid type: string \"x\", expected struct ValidatePdfEditsRequest");
    // One faulty operation fails the whole request with its own message.
    EXPECT_EQ(
        validate_error(
            R"({"pickedRoot":"/r","operations":[{"operationType":"merge","sourcePaths":[],"outputPath":"o"},{"operationType":"spin"}],"delimiter":"-"})"),
        "unknown variant `spin`, expected one of `rotatePages`, `autoRotatePages`, `deletePages`, `reorderPages`, "
        "`merge`, `split`");
}

// Comparing text pins the order of the keys, which comparing parsed objects might not.
// `operationType` comes first for an operation.
TEST(PdfEditWriters, KeysInDeclarationOrderAndNulls) {
    EXPECT_EQ(
        to_json(PdfEditOperation(Split{"a.pdf", {{1, 2, "p.pdf"}}})).dump(),
        R"({"operationType":"split","sourcePath":"a.pdf","segments":[{"startPage":1,"endPage":2,"outputPath":"p.pdf"}]})");
    EXPECT_EQ(
        to_json(PdfEditOperation(RotatePages{"a", {1}, -90, "o"})).dump(),
        R"({"operationType":"rotatePages","sourcePath":"a","pageNumbers":[1],"rotationDegrees":-90,"outputPath":"o"})");
    EXPECT_EQ(
        to_json(PdfEditOperation(AutoRotatePages{"a", {{1, 90}}, "o"})).dump(),
        R"({"operationType":"autoRotatePages","sourcePath":"a","pageOrientations":[{"pageNumber":1,"originalOrientationAngle":90}],"outputPath":"o"})");
    // An optional that holds nothing is written as null and its key stays, so a consumer finds the
    // same keys in each result, whether it is ok or not.
    EXPECT_EQ(to_json(PdfEditValidationResult{0, true, std::nullopt, 5}).dump(),
              R"({"index":0,"ok":true,"message":null,"pageCount":5})");
    EXPECT_EQ(to_json(PdfEditValidationResult{1, false, "bad", std::nullopt}).dump(),
              R"({"index":1,"ok":false,"message":"bad","pageCount":null})");
    // A default response writes empty arrays, not null, for its two lists.
    EXPECT_EQ(to_json(ValidatePdfEditsResponse{}).dump(), R"({"results":[],"operations":[]})");
    EXPECT_EQ(to_json(PdfEditOperationResult{2, false, "Skipped", {}, false}).dump(),
              R"({"index":2,"ok":false,"message":"Skipped","outputPaths":[],"isIntermediate":false})");
    // The lists are filled by position: a result is index, ok, message, paths and the intermediate
    // flag; a shelved source is the old path, the new path and the suffix flag.
    PdfEditCompletedPayload payload{"t",
                                    {{0, true, std::nullopt, {"/r/o.pdf"}, false}},
                                    {{"/r/a.pdf", "/r/zz_a.pdf", false}}};
    EXPECT_EQ(
        to_json(payload).dump(),
        R"({"toolCallId":"t","results":[{"index":0,"ok":true,"message":null,"outputPaths":["/r/o.pdf"],"isIntermediate":false}],)"
        R"("shelvedSources":[{"originalPath":"/r/a.pdf","finalPath":"/r/zz_a.pdf","suffixApplied":false}]})");
    EXPECT_EQ(start_response_json(3).dump(), R"({"totalOperations":3})");
}

// The values are chosen to expose any tidying on the way: a backslash in the path, spaces around
// the output name and page numbers out of order. All must come back unchanged, so neither
// direction may trim, sort or rewrite separators.
TEST(PdfEditWriters, AnOperationRoundTrips) {
    const PdfEditOperation op = DeletePages{"sub\\a.pdf", {3, 1}, " out.pdf "};
    EXPECT_EQ(read_operation(to_json(op)), op);
}

}  // namespace
}  // namespace ondrel::pdf
