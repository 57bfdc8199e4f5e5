// What a reader looks at below one JSON value. The strict parse keeps exactly that on its tape
// and only checks the rest (syntax, depth, text), so values under keys no reader knows cost no
// memory. A tagged union's tag may stand after the other keys, so its shape is the merge of its
// variants': at each level every key that some variant reads is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quavermix::ipc::json {

// A default Shape is a leaf: the value is kept as one node (its kind and scalar), nothing below.
struct Shape {
  struct Member;
  std::vector<Member> members;  // object members kept, by key
  bool first_member = false;    // the first member too, whatever its key, as a leaf
  std::vector<Shape> elements;  // array elements kept, by position
  bool more_elements = false;   // elements past the last position take the last one's shape
  bool everything = false;      // every member and element, at every depth below

  // The shape of the member `key`, the `index`th of its object; null when it is not kept.
  const Shape* member(std::string_view key, std::uint64_t index) const;
  // The shape of the element at `index`; null when it is not kept.
  const Shape* element(std::uint64_t index) const;
  // Nothing below the value is kept.
  bool is_leaf() const { return members.empty() && !first_member && elements.empty() && !everything; }
};

struct Shape::Member {
  Member(std::string_view n, Shape s = {}) : name(n), shape(std::move(s)) {}
  std::string_view name;
  Shape shape;
};

// The whole value (for readers of other documents that look at everything).
Shape anything();
// A plain enumeration: a string, or an object whose only member's key is the name.
Shape enumeration();
Shape list(Shape element);
// A record: members by name, or an array of the values in this order.
Shape record(std::vector<Shape::Member> keys);
// A tagged union under `tag`: each variant is a record of the tag and the variant's own keys.
Shape tagged(std::string_view tag, const std::vector<std::vector<Shape::Member>>& variants);
// What either shape keeps.
Shape merge(const Shape& a, const Shape& b);

}  // namespace quavermix::ipc::json
