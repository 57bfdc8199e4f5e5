// A value or a human-readable error text: the one fallible-result type shared by both programs.
// A module whose callers must tell errors apart gives its own error type as the second
// parameter; error() then returns that value instead of the text.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quavermix {

struct Error {
  std::string text;
};

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  decltype(auto) error() const {
    if constexpr (std::is_same_v<E, Error>)
      return (std::get<1>(v_).text);
    else
      return (std::get<1>(v_));
  }

 private:
  std::variant<T, E> v_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;
inline Status ok_status() { return Done{}; }

}  // namespace quavermix
