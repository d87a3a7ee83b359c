/*
 * Defines the marker that exports symbols on each platform, unless the build has already set one,
 * and the scalar type real_t.
 */
#pragma once

#if !defined(GDE_EXPORT)
#if defined(_WIN32)
#define GDE_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define GDE_EXPORT __attribute__((visibility("default")))
#else
#define GDE_EXPORT
#endif
#endif

namespace godot {

typedef float real_t;

} // namespace godot
