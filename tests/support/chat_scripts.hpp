#pragma once
// Scripts that drive the chat view of the real window the way a person would.

namespace ondrel::testing {

// Types into the chat's box the way a keyboard would, then presses Enter when asked to.
inline constexpr const char* kTypeInChat = R"JS(
    const [text, send] = arguments;
    const box = document.querySelector('.chat-textarea');
    if (!box) return 'no chat input';
    if (box.disabled) return 'the chat input is disabled';
    const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
    setValue.call(box, text);
    box.dispatchEvent(new Event('input', {bubbles: true}));
    if (send) box.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true}));
    return null;
)JS";

// True once no reply still shows its plain text while its Markdown is parsed off the window's thread;
// a test that reads a reply's rendered text waits for it.
inline constexpr const char* kRepliesRendered =
    "!document.querySelector('.chat-message-assistant [data-markdown-waiting]')";

// Clicks the button (or menu item) whose text is arguments[0].
inline constexpr const char* kClickByText = R"JS(
    const target = [...document.querySelectorAll('button, [role=menuitem]')].find((b) => b.textContent.trim() === arguments[0]);
    if (!target) return 'no button ' + arguments[0];
    target.click();
    return null;
)JS";

// Clicks the chat tab at index arguments[0].
inline constexpr const char* kClickTab = R"JS(
    const tab = [...document.querySelectorAll('[role=tab]')][arguments[0]];
    if (!tab) return 'no tab ' + arguments[0];
    tab.click();
    return null;
)JS";

}  // namespace ondrel::testing
