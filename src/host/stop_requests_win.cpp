#include <windows.h>

#include "host/stop_requests.h"

namespace quillo::host {

namespace {

HANDLE stop_event = nullptr;

BOOL WINAPI on_console_event(DWORD) {
  SetEvent(stop_event);
  // Windows ends the process when this returns for a closing console;
  // give the waiting thread time to stop the server first.
  Sleep(2000);
  return TRUE;
}

}  // namespace

StopRequests::StopRequests() {
  stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void StopRequests::wait() { WaitForSingleObject(stop_event, INFINITE); }

}  // namespace quillo::host
