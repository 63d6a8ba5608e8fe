#pragma once
// Scripts that drive the Markdown editor of the real window the way a person would.

namespace ondrel::testing {

// Puts text into the empty note the way a paste from the clipboard does; typing is the fallback.
inline constexpr const char* kPasteIntoEditor = R"JS(
    const content = document.querySelector('.cm-content');
    content.focus();
    try {
        const data = new DataTransfer();
        data.setData('text/plain', arguments[0]);
        content.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    } catch (e) {}
    if (content.innerText.trim() === '') document.execCommand('insertText', false, arguments[0]);
    return null;
)JS";

// Presses the editor's Save as PDF button.
inline constexpr const char* kPressSaveAsPdf =
    "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Save as PDF').click(); return null;";

// Holds once the export has ended: the button is enabled again.
inline constexpr const char* kSaveAsPdfIdle =
    "[...document.querySelectorAll('button')].some((b) => b.textContent === 'Save as PDF' && !b.disabled)";

}  // namespace ondrel::testing
