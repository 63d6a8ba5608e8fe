/*
 * Orders a batch of PDF operations so that one writing a file runs before those reading it. The
 * expected graphs hold, at an operation's index, the indices of the operations that read its
 * output; the expected orders list indices into the batch. Names are relative to a fresh folder,
 * since a file already on disk there removes the edge. The last test takes the results of a run
 * and asks which producers of intermediate files count as successful.
 */
#include "services/pdf/graph/topo.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

using Order = std::vector<std::size_t>;

PdfEditOperation rotate(std::string in, std::string out) { return RotatePages{std::move(in), {1}, 90, std::move(out)}; }

class OperationOrder : public ::testing::Test {
protected:
    testing::TempDir dir;
    Path root() const { return dir.path(); }
};

TEST_F(OperationOrder, TrivialBatches) {
    EXPECT_EQ(order_operations(root(), {}), Order{});
    EXPECT_EQ(order_operations(root(), {rotate("a", "b")}), Order{0});
    EXPECT_EQ(order_operations(root(), {rotate("a", "b"), rotate("c", "d")}), (Order{0, 1}));
}

TEST_F(OperationOrder, ProducerBeforeConsumer) {
    const std::vector<PdfEditOperation> ops = {rotate("mid.pdf", "out.pdf"), rotate("src.pdf", "mid.pdf")};
    const auto graph = build_operation_graph(root(), ops);
    EXPECT_EQ(graph, (OperationGraph{{}, {0}}));
    EXPECT_EQ(order_operations(root(), ops), (Order{1, 0}));
}

TEST_F(OperationOrder, LowestReadyIndexFirst) {
    const std::vector<PdfEditOperation> ops = {rotate("x.pdf", "o0.pdf"), rotate("a.pdf", "o1.pdf"),
                                               rotate("b.pdf", "x.pdf")};
    // Operation 0 waits for x.pdf from 2. Of the ready 1 and 2 the lower goes first, and 0 becomes
    // ready after 2.
    EXPECT_EQ(order_operations(root(), ops), (Order{1, 2, 0}));
    // The same file on disk already: read as it is, no edge.
    testing::write_file(dir / "x.pdf", "%PDF-");
    EXPECT_EQ(order_operations(root(), ops), (Order{0, 1, 2}));
}

TEST_F(OperationOrder, TwoConsumersOfOneProducer) {
    const std::vector<PdfEditOperation> ops = {rotate("m.pdf", "o0"), rotate("m.pdf", "o1"), rotate("a", "o2"),
                                               rotate("b", "m.pdf")};
    EXPECT_EQ(order_operations(root(), ops), (Order{2, 3, 0, 1}));
}

TEST_F(OperationOrder, MergeOfTwoSplitSegmentsHasOneProducer) {
    const std::vector<PdfEditOperation> ops = {Merge{{"p1.pdf", "p2.pdf"}, "m.pdf"},
                                               Split{"s.pdf", {{1, 1, "p1.pdf"}, {2, 2, "p2.pdf"}}}};
    // Both merge inputs come from operation 1, yet 0 appears once in its slot: one edge per pair
    // of operations, not per file.
    EXPECT_EQ(build_operation_graph(root(), ops), (OperationGraph{{}, {0}}));
    EXPECT_EQ(order_operations(root(), ops), (Order{1, 0}));
}

TEST_F(OperationOrder, MergeOfTwoProducersComesAfterBoth) {
    const std::vector<PdfEditOperation> ops = {Merge{{"r1.pdf", "r2.pdf"}, "m.pdf"}, rotate("a", "r1.pdf"),
                                               rotate("b", "r2.pdf")};
    EXPECT_EQ(build_operation_graph(root(), ops), (OperationGraph{{}, {0}, {0}}));
    EXPECT_EQ(order_operations(root(), ops), (Order{1, 2, 0}));
}

TEST_F(OperationOrder, OwnOutputIsNoEdge) {
    // Compared as a graph because the order could not tell: a self-edge would be a cycle, and the
    // fallback gives 0, 1 as well.
    EXPECT_EQ(build_operation_graph(root(), {rotate("a.pdf", "a.pdf"), rotate("b", "c")}), (OperationGraph{{}, {}}));
}

TEST_F(OperationOrder, CycleFallsBackToRequestOrderForTheWholeBatch) {
    const std::vector<PdfEditOperation> ops = {rotate("b.pdf", "a.pdf"), rotate("a.pdf", "b.pdf"),
                                               rotate("d.pdf", "c.pdf"), rotate("e.pdf", "d.pdf")};
    // 0 and 1 wait for each other. 3 writes d.pdf for 2 and would otherwise go before it, but the
    // cycle drops the sorting of this unrelated pair too.
    EXPECT_EQ(order_operations(root(), ops), (Order{0, 1, 2, 3}));
}

TEST_F(OperationOrder, SpellingsOfOnePathLink) {
    const std::vector<PdfEditOperation> ops = {rotate("sub\\.\\mid.pdf", "o"), rotate("s", "sub//mid.pdf")};
    // Backslashes, a dot step and a doubled slash all reduce to sub/mid.pdf, so 1 feeds 0.
    EXPECT_EQ(order_operations(root(), ops), (Order{1, 0}));
    const std::vector<PdfEditOperation> other_case = {rotate("Mid.pdf", "o"), rotate("s", "mid.pdf")};
    // Letter case keeps paths apart: a link would have given 1, 0.
    EXPECT_EQ(order_operations(root(), other_case), (Order{0, 1}));
}

PdfEditOperationResult row(std::size_t i, bool ok, bool intermediate) {
    return {i, ok, ok ? std::nullopt : std::optional<std::string>("failed"), {}, intermediate};
}

TEST_F(OperationOrder, SuccessfulIntermediateOperations) {
    // A -> B -> C, with A's and B's outputs intermediate.
    const std::vector<PdfEditOperation> chain = {rotate("src", "a.pdf"), rotate("a.pdf", "b.pdf"),
                                                 rotate("b.pdf", "c.pdf")};
    PathSet intermediates;
    // The set holds full paths, while the operations name theirs relative to the root.
    intermediates.insert(root() / "a.pdf");
    intermediates.insert(root() / "b.pdf");
    EXPECT_EQ(successful_intermediate_operations(
                  root(), chain, {row(0, true, true), row(1, true, true), row(2, true, false)}, intermediates),
              (std::set<std::size_t>{0, 1}));
    // C failed, so B's file served nothing, and neither did A's, which B alone read: success of
    // the direct consumer is not enough.
    EXPECT_EQ(successful_intermediate_operations(
                  root(), chain, {row(0, true, true), row(1, true, true), row(2, false, false)}, intermediates),
              (std::set<std::size_t>{}));
    EXPECT_EQ(successful_intermediate_operations(
                  root(), chain, {row(0, false, false), row(1, false, false), row(2, false, false)}, intermediates),
              (std::set<std::size_t>{}));

    // A feeds B and C; B succeeded, C failed.
    const std::vector<PdfEditOperation> fan = {rotate("src", "a.pdf"), rotate("a.pdf", "b.pdf"),
                                               rotate("a.pdf", "c.pdf")};
    PathSet only_a;
    only_a.insert(root() / "a.pdf");
    // One successful consumer is enough for A, though C failed on the same file. B succeeded too,
    // but its output is not intermediate.
    EXPECT_EQ(successful_intermediate_operations(
                  root(), fan, {row(0, true, true), row(1, true, false), row(2, false, false)}, only_a),
              (std::set<std::size_t>{0}));
}

}  // namespace
}  // namespace ondrel::pdf
