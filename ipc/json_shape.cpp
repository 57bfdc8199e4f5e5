/*
 * Builds and queries the Shape trees that tell the tape parser which parts of a JSON value to
 * keep. member and element answer one level at a time whether a child is kept, and with what
 * shape. anything, enumeration, list and record build the basic forms. tagged and merge combine
 * several forms into one tree that keeps whatever any alternative reads.
 */
#include "ipc/json_shape.hpp"

#include <algorithm>

namespace quavermix::ipc::json {

const Shape* Shape::member(std::string_view key, std::uint64_t index) const {
  // The leaf handed out for an enumeration's first member is static, so the returned pointer stays
  // valid after the call.
  static const Shape leaf;
  if (everything) return this;
  for (const Member& m : members)
    if (m.name == key) return &m.shape;
  return first_member && index == 0 ? &leaf : nullptr;
}

const Shape* Shape::element(std::uint64_t index) const {
  if (everything) return this;
  if (index < elements.size()) return &elements[index];
  // Past the listed positions, only a repeating shape answers: list(x) gives x at every index.
  return more_elements && !elements.empty() ? &elements.back() : nullptr;
}

Shape anything() {
  Shape s;
  s.everything = true;
  return s;
}

Shape enumeration() {
  Shape s;
  s.first_member = true;
  return s;
}

Shape list(Shape element) {
  Shape s;
  s.elements.push_back(std::move(element));
  s.more_elements = true;
  return s;
}

Shape record(std::vector<Shape::Member> keys) {
  Shape s;
  // The shapes are copied into elements before keys is moved from, so the same record also matches
  // its array form by position.
  for (const Shape::Member& k : keys) s.elements.push_back(k.shape);
  s.members = std::move(keys);
  return s;
}

Shape tagged(std::string_view tag, const std::vector<std::vector<Shape::Member>>& variants) {
  Shape all = record({{tag, {}}});
  for (const auto& keys : variants) {
    std::vector<Shape::Member> with_tag{{tag, {}}};
    with_tag.insert(with_tag.end(), keys.begin(), keys.end());
    all = merge(all, record(std::move(with_tag)));
  }
  return all;
}

Shape merge(const Shape& a, const Shape& b) {
  Shape out;
  out.members = a.members;
  for (const Shape::Member& m : b.members) {
    auto same = std::find_if(out.members.begin(), out.members.end(), [&](const auto& o) { return o.name == m.name; });
    if (same == out.members.end()) {
      out.members.push_back(m);
    } else {
      same->shape = merge(same->shape, m.shape);
    }
  }
  out.first_member = a.first_member || b.first_member;
  out.more_elements = a.more_elements || b.more_elements;
  out.everything = a.everything || b.everything;
  // One position past both, for the elements that repeat.
  std::size_t positions = std::max(a.elements.size(), b.elements.size()) + (out.more_elements ? 1 : 0);
  for (std::size_t i = 0; i < positions; ++i) {
    const Shape* x = a.element(i);
    const Shape* y = b.element(i);
    // Example: merging list(x) with record{p, q} gives three positions: merge(x,p), merge(x,q),
    // then x, which repeats from there since the record keeps nothing past index 1.
    out.elements.push_back(x && y ? merge(*x, *y) : x ? *x : *y);
  }
  return out;
}

}  // namespace quavermix::ipc::json
