// XmlLimits: the process-wide bounds that readers apply and writers keep to.

#include <calvaron/platform/xml.h>

#include <atomic>

namespace Calvaron::Framework {

namespace {

// Holds three independent settings in atomics, each starting at its default. Setters check the
// range before storing, and getters load without ordering, so threads may read while another sets,
// but a change to two limits is not seen as one step. XmlInputGuard copies the values when it is
// constructed.
std::atomic<std::int64_t> maxDocumentSize{XmlLimits::DefaultMaxDocumentSize};
std::atomic<int> maxAttributesPerElement{XmlLimits::DefaultMaxAttributesPerElement};
std::atomic<int> maxDepth{XmlLimits::DefaultMaxDepth};

}  // namespace

std::int64_t XmlLimits::MaxDocumentSize() noexcept {
  return maxDocumentSize.load(std::memory_order_relaxed);
}

void XmlLimits::SetMaxDocumentSize(std::int64_t bytes) {
  // Zero is refused, so it cannot serve as "no limit"; a rejected value leaves the old limit in
  // force.
  if (bytes < 1 || bytes > MaxSupportedDocumentSize) {
    throw ArgumentOutOfRangeException(u"bytes", u"The document size limit is out of range.");
  }
  maxDocumentSize.store(bytes, std::memory_order_relaxed);
}

int XmlLimits::MaxAttributesPerElement() noexcept {
  return maxAttributesPerElement.load(std::memory_order_relaxed);
}

void XmlLimits::SetMaxAttributesPerElement(int count) {
  if (count < 1 || count > 1'000'000) {
    throw ArgumentOutOfRangeException(u"count", u"The attribute limit is out of range.");
  }
  maxAttributesPerElement.store(count, std::memory_order_relaxed);
}

int XmlLimits::MaxDepth() noexcept { return maxDepth.load(std::memory_order_relaxed); }

void XmlLimits::SetMaxDepth(int depth) {
  if (depth < 1 || depth > 100'000) {
    throw ArgumentOutOfRangeException(u"depth", u"The nesting limit is out of range.");
  }
  maxDepth.store(depth, std::memory_order_relaxed);
}

}  // namespace Calvaron::Framework
