#pragma once
// File-bank grants per conversation.

namespace ondrel {

class FileBankGrantRegistry {};

}  // namespace ondrel
