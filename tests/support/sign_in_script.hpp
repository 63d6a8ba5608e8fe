#pragma once
// Signs in through the page's sign-in form, for drivers of the real window that are not tests.

namespace ondrel::testing {

// arguments[0]: {email, password}. Types into the React-controlled inputs and submits the form.
inline constexpr const char* kSignInThroughForm = R"JS(
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    for (const [id, v] of Object.entries(arguments[0])) {
        const input = document.getElementById(id);
        if (!input) return 'no input ' + id;
        set.call(input, v);
        input.dispatchEvent(new Event('input', {bubbles: true}));
    }
    document.querySelector('button[type=submit]').click();
    return null;
)JS";

}  // namespace ondrel::testing
