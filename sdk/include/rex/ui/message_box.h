#pragma once
#include <string_view>

namespace rex {

enum class MessageBoxType { Information, Warning, Error };

// An SDL2 message box; without a display only logged (error level).
void ShowSimpleMessageBox(MessageBoxType type, std::string_view text);

}  // namespace rex
