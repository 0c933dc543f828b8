#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Calvaron::Framework {

EventArgs::~EventArgs() = default;

EventArgs& EventArgs::Empty() noexcept {
  static EventArgs empty;
  return empty;
}

namespace Detail {

std::uint64_t NextSubscriptionId() noexcept {
  // 64 bits do not wrap in the life of a process, so 0 stays free for "no token".
  static std::atomic<std::uint64_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace Detail

ScopedSubscription::ScopedSubscription(ScopedSubscription&& other) noexcept
    : link_(std::move(other.link_)), id_(std::exchange(other.id_, 0)) {}

ScopedSubscription& ScopedSubscription::operator=(ScopedSubscription&& other) noexcept {
  if (this != &other) {
    Unsubscribe();
    link_ = std::move(other.link_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ScopedSubscription::~ScopedSubscription() { Unsubscribe(); }

void ScopedSubscription::Unsubscribe() noexcept {
  std::shared_ptr<Detail::EventLink> link = std::move(link_);
  if (link == nullptr) return;
  Detail::EventGarbage garbage;
  {
    // Holding the link's mutex keeps the event from finishing its destructor while the
    // subscription is removed.
    std::lock_guard guard(link->mutex);
    if (link->event != nullptr) garbage = link->remove(link->event, id_);
  }
  // Freed outside every lock: destroying a handler may unsubscribe other tokens.
  garbage.Dispose();
  id_ = 0;
}

void ScopedSubscription::Release() noexcept {
  link_.reset();
  id_ = 0;
}

bool ScopedSubscription::IsActive() const noexcept {
  if (link_ == nullptr) return false;
  std::lock_guard guard(link_->mutex);
  return link_->event != nullptr;
}

}  // namespace Calvaron::Framework
