#pragma once
// std::bit_cast for the C++ library of Debian's emscripten, whose <bit> does not have it
// yet (a later libc++ does). The web build includes this before every source, so that
// the model builds for the browser as it is; the compiler's builtin does the work.
#include <bit>
#include <type_traits>
#include <version>

#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
  static_assert(is_trivially_copyable_v<To> && is_trivially_copyable_v<From>,
                "bit_cast needs trivially copyable types");
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
