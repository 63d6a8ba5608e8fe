#pragma once
// Producer-to-consumer links between the operations of a batch, and the order in which they run.

#include <cstddef>
#include <set>
#include <vector>

#include "services/pdf/graph/paths.hpp"

namespace ondrel::pdf {

// Entry n lists, ascending and without repeats, the operations that read an output of n which is not
// on disk.
using OperationGraph = std::vector<std::vector<std::size_t>>;

OperationGraph build_operation_graph(const Path& root, const std::vector<PdfEditOperation>& ops);

// Every producer before its consumers, the lowest ready index first; a cycle gives 0..n-1.
std::vector<std::size_t> order_operations(const Path& root, const std::vector<PdfEditOperation>& ops);

// The successful intermediate operations whose chain reaches a successful final operation.
std::set<std::size_t> successful_intermediate_operations(const Path& root, const std::vector<PdfEditOperation>& ops,
                                                         const std::vector<PdfEditOperationResult>& rows,
                                                         const PathSet& intermediates);

}  // namespace ondrel::pdf
