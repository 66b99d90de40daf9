/*
 * Loads a library by path and finds its symbols, turning a failed load into readable UTF-8 text
 * with the error number.
 */
#include <windows.h>

#include <string>

#include "system.h"

namespace {
// The length -1 makes `n` count the terminator: "abc" gives 4 and a string of 3. The second call
// puts that terminator on the string's own.
std::string narrow(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  return out;
}

std::string systemText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n && text ? narrow(text) : "";
  // FormatMessageW allocated this buffer, so it must be freed here, after narrow has copied it.
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
    out.pop_back();
  }
  // Some texts have an insert for the file, which the caller names already.
  size_t insert = out.find("%1");
  if (insert != std::string::npos) out.replace(insert, 2, "the file");
  return out + " (error " + std::to_string(code) + ")";
}
}  // namespace

void* systemLoadLibrary(const std::string& path, std::string& error) {
  // Command-line arguments arrive in the ANSI code page.
  int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], n);
  HMODULE library = LoadLibraryW(wide.c_str());
  // GetLastError has to be read before another system call can replace the code. On success
  // `error` is left alone.
  if (library == nullptr) error = systemText(GetLastError());
  return reinterpret_cast<void*>(library);
}

void* systemLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
