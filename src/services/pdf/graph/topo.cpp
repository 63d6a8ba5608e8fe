/*
 * Finds which operations of a batch feed one another by comparing input paths with the outputs of
 * the others, then walks the resulting graph. The same linking step serves two questions with
 * different tests of which inputs count: ordering looks at inputs absent from disk, the check on
 * result rows at inputs in a given set. Graph entries and rows both name an operation by its
 * position in the batch.
 */
#include "services/pdf/graph/topo.hpp"

#include <deque>
#include <functional>
#include <map>
#include <queue>

namespace ondrel::pdf {

namespace {

struct ResolvedOperation {
    std::vector<Path> inputs;
    std::vector<Path> outputs;
};

std::vector<ResolvedOperation> resolve_all(const Path& root, const std::vector<PdfEditOperation>& ops) {
    std::vector<ResolvedOperation> out;
    out.reserve(ops.size());
    for (const auto& op : ops) out.push_back({resolved_inputs(root, op), resolved_outputs(root, op)});
    return out;
}

// n feeds i when an input of i equals an output of n and `links` accepts that input.
OperationGraph link_operations(const std::vector<ResolvedOperation>& resolved,
                               const std::function<bool(const Path&)>& links) {
    OperationGraph graph(resolved.size());
    for (std::size_t i = 0; i < resolved.size(); ++i) {
        if (resolved[i].inputs.empty()) continue;
        for (std::size_t n = 0; n < resolved.size(); ++n) {
            // An operation that writes over its own input is not its own producer; a link to
            // itself would keep its in-degree above zero.
            if (n == i) continue;
            for (const auto& x : resolved[i].inputs) {
                bool matches = false;
                for (const auto& o : resolved[n].outputs) {
                    if (path_eq(x, o)) {
                        matches = true;
                        break;
                    }
                }
                if (matches && links(x)) {
                    graph[n].push_back(i);
                    // One link per pair, however many inputs match, since order_operations counts
                    // each link as a producer to wait for. When `links` refuses a match, the later
                    // inputs are still tried.
                    break;
                }
            }
        }
    }
    return graph;
}

}  // namespace

OperationGraph build_operation_graph(const Path& root, const std::vector<PdfEditOperation>& ops) {
    return link_operations(resolve_all(root, ops), [](const Path& x) { return !is_occupied(x); });
}

std::vector<std::size_t> order_operations(const Path& root, const std::vector<PdfEditOperation>& ops) {
    const std::size_t n = ops.size();
    if (n == 0) return {};
    if (n == 1) return {0};
    const auto graph = build_operation_graph(root, ops);
    std::vector<std::uint32_t> in_degree(n, 0);
    for (const auto& consumers : graph) {
        for (std::size_t c : consumers) ++in_degree[c];
    }
    // With operation 0 reading what 1 writes and 2 independent, the in-degrees are 1, 0, 0: the
    // heap starts with 1 and 2, taking 1 releases 0, and the order is 1, 0, 2.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < n; ++i) {
        if (in_degree[i] == 0) ready.push(i);
    }
    std::vector<std::size_t> order;
    order.reserve(n);
    while (!ready.empty()) {
        const std::size_t next = ready.top();
        ready.pop();
        order.push_back(next);
        for (std::size_t c : graph[next]) {
            if (--in_degree[c] == 0) ready.push(c);
        }
    }
    // Members of a cycle, and whatever depends on them, never reach in-degree zero, so `order`
    // comes out short and is replaced whole.
    if (order.size() == n) return order;
    order.clear();
    for (std::size_t i = 0; i < n; ++i) order.push_back(i);
    return order;
}

std::set<std::size_t> successful_intermediate_operations(const Path& root, const std::vector<PdfEditOperation>& ops,
                                                         const std::vector<PdfEditOperationResult>& rows,
                                                         const PathSet& intermediates) {
    // An intermediate file that has been written would fail the disk test, so membership in the
    // set decides here.
    const auto graph =
        link_operations(resolve_all(root, ops), [&intermediates](const Path& x) { return intermediates.contains(x); });
    std::map<std::size_t, const PdfEditOperationResult*> by_index;
    for (const auto& row : rows) by_index[static_cast<std::size_t>(row.index)] = &row;
    auto is_final_success = [&](std::size_t v) {
        const auto it = by_index.find(v);
        return it != by_index.end() && it->second->ok && !it->second->is_intermediate;
    };

    std::set<std::size_t> selected;
    for (const auto& row : rows) {
        if (!row.ok || !row.is_intermediate) continue;
        const auto start = static_cast<std::size_t>(row.index);
        if (start >= graph.size()) continue;
        // Marked when queued, so an operation is examined once per start and a cycle cannot keep
        // the walk going.
        std::vector<bool> visited(graph.size(), false);
        std::deque<std::size_t> queue;
        for (std::size_t c : graph[start]) {
            if (!visited[c]) {
                visited[c] = true;
                queue.push_back(c);
            }
        }
        while (!queue.empty()) {
            const std::size_t v = queue.front();
            queue.pop_front();
            if (is_final_success(v)) {
                selected.insert(start);
                break;
            }
            for (std::size_t c : graph[v]) {
                if (!visited[c]) {
                    visited[c] = true;
                    queue.push_back(c);
                }
            }
        }
    }
    return selected;
}

}  // namespace ondrel::pdf
