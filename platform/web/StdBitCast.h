#pragma once

// Emscripten 3.1's C++ library has no std::bit_cast; its compiler has the builtin that the
// library's version is made of. Included into every file of the WebAssembly builds.

#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
} // namespace std
#endif
