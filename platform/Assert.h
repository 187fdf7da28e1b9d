// Programming errors stop the program with a line that names the file, the
// function and the failed condition. Input from outside never comes here.
#pragma once

namespace platform {
[[noreturn]] void assertionFailed(const char* condition, const char* function, const char* file, int line);
bool isMainThread();
}  // namespace platform

#define CL_ASSERT(cond) \
  ((cond) ? (void)0 : ::platform::assertionFailed(#cond, __func__, __FILE__, __LINE__))

// Work that must run on the main thread says so.
#define CL_ASSERT_MAIN_THREAD() \
  (::platform::isMainThread() ? (void)0 : ::platform::assertionFailed("pthread_main_np()", __func__, __FILE__, __LINE__))
