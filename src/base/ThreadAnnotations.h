// Clang's thread-safety attributes, so that the compiler checks which mutex
// guards which data (-Wthread-safety). Other compilers ignore them.
#pragma once

#if defined(__clang__)
#define LORVANT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define LORVANT_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define CAPABILITY(x) LORVANT_THREAD_ANNOTATION(capability(x))
// An object that holds a lock from its construction to its destruction.
#define SCOPED_CAPABILITY LORVANT_THREAD_ANNOTATION(scoped_lockable)
// Data read or written only while holding x.
#define GUARDED_BY(x) LORVANT_THREAD_ANNOTATION(guarded_by(x))
// Data a pointer points at, read or written only while holding x.
#define PT_GUARDED_BY(x) LORVANT_THREAD_ANNOTATION(pt_guarded_by(x))
// A function the caller must call holding these locks.
#define REQUIRES(...) LORVANT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function the caller must call without holding these locks.
#define EXCLUDES(...) LORVANT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes these locks (its object when none is named).
#define ACQUIRE(...) LORVANT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that lets go of these locks (its object when none is named).
#define RELEASE(...) LORVANT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that returns only when the lock is held.
#define ASSERT_CAPABILITY(x) LORVANT_THREAD_ANNOTATION(assert_capability(x))
// A function the analysis cannot follow; say why where it is used.
#define NO_THREAD_SAFETY_ANALYSIS LORVANT_THREAD_ANNOTATION(no_thread_safety_analysis)

// Hand-overs ThreadSanitizer cannot see (a library built without it passes
// the data): HAPPENS_BEFORE(p) where the data is handed over,
// HAPPENS_AFTER(p) with the same p where it is taken. Nothing otherwise.
#if defined(__SANITIZE_THREAD__)
#define LORVANT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LORVANT_TSAN 1
#endif
#endif
#if defined(LORVANT_TSAN)
#include <sanitizer/tsan_interface.h>
#define HAPPENS_BEFORE(p) __tsan_release(const_cast<void*>(static_cast<const void*>(p)))
#define HAPPENS_AFTER(p) __tsan_acquire(const_cast<void*>(static_cast<const void*>(p)))
#else
#define HAPPENS_BEFORE(p) static_cast<void>(p)
#define HAPPENS_AFTER(p) static_cast<void>(p)
#endif
