// A process-wide text setting: an immutable snapshot swapped atomically, so readers on
// any thread see either the old or the new text, never a torn one.
#pragma once

#include <calvaron/platform/snapshot.h>

#include <memory>
#include <string>
#include <string_view>

namespace Calvaron::Text::Detail {

class TextSetting {
 public:
  explicit TextSetting(std::u16string_view initial)
      : value_(std::u16string(initial)) {}
  std::shared_ptr<const std::u16string> Get() const { return value_.Get(); }
  void Set(std::u16string_view value) { value_.Set(std::u16string(value)); }

 private:
  Framework::Snapshot<std::u16string> value_;
};

}  // namespace Calvaron::Text::Detail
