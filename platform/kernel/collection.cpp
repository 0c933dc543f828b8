#include <calvaron/platform/collection.h>
#include <calvaron/platform/exceptions.h>

#include <iterator>
#include <ranges>

namespace Calvaron::Framework {

static_assert(std::input_iterator<EnumeratorIterator>);
static_assert(std::sentinel_for<std::default_sentinel_t, EnumeratorIterator>);
static_assert(std::ranges::input_range<const IEnumerable&>);

// Out of line, so that the interfaces' type information lives in the library and
// dynamic_cast to them works across shared objects.
IEnumerator::~IEnumerator() = default;
IEnumerable::~IEnumerable() = default;
ICollection::~ICollection() = default;
IList::~IList() = default;

void ICollection::CheckCopyTo(std::span<const Value> destination, int index, int count) {
  if (index < 0 || static_cast<std::size_t>(index) > destination.size()) {
    throw ArgumentOutOfRangeException(u"index");
  }
  if (count < 0 || destination.size() - static_cast<std::size_t>(index) <
                       static_cast<std::size_t>(count)) {
    throw ArgumentException(u"The destination is too small for the collection's elements.",
                            u"destination");
  }
}

}  // namespace Calvaron::Framework
