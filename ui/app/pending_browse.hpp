// The one browse request of the screens that may be outstanding, and what its answer is for.
// The list requests remember which list asked, so an answer that arrives after the user moved
// on to another category or detail is not put into the wrong list.
#pragma once

#include <string>
#include <variant>

#include "ui/app/library/library_model.hpp"

namespace quavermix::ui {

struct PendingBrowse {
  struct Home {};
  struct LibraryList {
    LibraryCategory category;
  };
  struct Detail {
    std::string id;
    DetailKind kind;
  };
  struct Like {
    bool liked;
  };
  struct Search {};
  using Value = std::variant<Home, LibraryList, Detail, Like, Search>;

  Value value;
};

}  // namespace quavermix::ui
