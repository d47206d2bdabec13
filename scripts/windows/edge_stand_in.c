/* Stands in for Edge in a wine prefix, where there is none: the program's
 * window start finds it where Edge installs per user, and runs it with the
 * app-mode address of its launch page. It writes its command line beside
 * itself (UTF-8, in "command-line.txt") and lives until a file named "stop"
 * appears there, as an app window lives until the seller closes it. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

int main(void) {
  wchar_t folder[MAX_PATH];
  DWORD length = GetModuleFileNameW(NULL, folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 2;
  wchar_t* slash = wcsrchr(folder, L'\\');
  if (slash == NULL) return 2;
  slash[1] = L'\0';

  wchar_t path[MAX_PATH + 32];
  swprintf(path, MAX_PATH + 32, L"%lscommand-line.txt", folder);
  const wchar_t* line = GetCommandLineW();
  char text[8192];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, text, sizeof text, NULL, NULL);
  FILE* out = _wfopen(path, L"wb");
  if (out == NULL || bytes <= 0) return 3;
  fwrite(text, 1, (size_t)bytes - 1, out);
  fclose(out);

  swprintf(path, MAX_PATH + 32, L"%lsstop", folder);
  while (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) Sleep(200);
  return 0;
}
