#pragma once
// Threads and the unnamed mutex, shared by the service's task threads and the library's
// timer thread.
#include <cstddef>
#include <cstdint>

namespace platform {

// A thread of this process, waitable until it is closed. Null is no thread.
struct ThreadObject;
using ThreadHandle = ThreadObject*;
using ThreadBody = void (*)(void* argument);

enum class WaitResult { kEnded, kTimedOut, kFailed };
constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

// A thread that runs body(argument) once ResumeThread lets it go, so that its creator can
// store the handle before the body can end. Null when no thread could be made.
ThreadHandle CreateSuspendedThread(ThreadBody body, void* argument);
void ResumeThread(ThreadHandle thread);
// Null or a closed handle: kFailed. A time-out of 0 only looks.
WaitResult WaitForThread(ThreadHandle thread, std::uint32_t timeoutMs);
// Waits without limit for the thread to end while the calling thread's window messages keep
// being dispatched (Windows). Linux has no message queue: a plain wait.
WaitResult WaitForThreadDispatchingMessages(ThreadHandle thread);
// Gives the handle up; the thread runs on if it has not ended.
void CloseThread(ThreadHandle thread);

// An unnamed mutex that its owner may enter again, taken in the order the threads asked for
// it: a thread waits only for those that came before it, and one that lets it go and asks
// again at once comes after them. Null is no mutex.
struct MutexObject;
using MutexHandle = MutexObject*;

// Not owned by the caller; null on failure.
MutexHandle CreateUnnamedMutex();
// Blocks until the calling thread owns the mutex: false when it cannot (no mutex).
bool LockMutex(MutexHandle mutex);
// Lets the mutex go once; it goes to the thread that has waited longest when the owner has
// left it as often as it entered. Nothing when the caller does not own it.
void UnlockMutex(MutexHandle mutex);
// How many threads wait for the mutex now (for tests that line waiters up).
std::size_t MutexWaiters(MutexHandle mutex);
// No thread may own it or wait for it.
void CloseMutex(MutexHandle mutex);

}  // namespace platform
