/*
 * Asks Windows for the running program's path, doubling the buffer until it fits. A truncated
 * answer returns the full buffer size, so 260 of 260 means retry with 520.
 */
#include <windows.h>

#include <string>

#include "platform/process.h"

namespace quillo::platform {

std::filesystem::path own_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // truncated: a long path
  }
}

}  // namespace quillo::platform
