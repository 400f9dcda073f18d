#include "platform/single_instance.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// A mutex named after the title, owned by the claiming thread: an instance claims it before
// it starts its listeners, so two started at the same moment cannot both pass, as they could
// by the window alone, which comes after the listeners. The ownership ends with the thread
// (the mutex is then abandoned, and taken by the next claim).
bool ClaimInstanceMutex(const std::wstring& title) {
  static const HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + title).c_str());
  if (!mutex) return true;  // no mutex to be had: nothing tells of another instance
  const DWORD waited = WaitForSingleObject(mutex, 0);
  return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

}  // namespace

bool ClaimSingleInstance(const std::string& title) {
  const std::wstring shownTitle = WideText(title);
  if (!ClaimInstanceMutex(shownTitle)) return false;
  return FindWindowW(nullptr, shownTitle.c_str()) == nullptr;
}

}  // namespace platform
