#pragma once
// Single-use PDF output tokens.

namespace ondrel {

class PdfOutputTokenRegistry {};

}  // namespace ondrel
