#include <calvaron/componentmodel/transactor.h>
#include <calvaron/platform/exceptions.h>

#include <limits>
#include <utility>

namespace Calvaron::Framework::ComponentModel {

// The scope object may outlive its transactor (a caller keeps it); the link lets its
// action see that the transactor is gone instead of calling into a destroyed object.
struct Transactor::ScopeLink {
  Transactor* owner;
};

Transactor::Transactor() = default;

Transactor::Transactor(Delegate<> entering, Delegate<> leaving) {
  if (entering) Entering.Subscribe(std::move(entering));
  if (leaving) Leaving.Subscribe(std::move(leaving));
}

Transactor::~Transactor() {
  if (link_) link_->owner = nullptr;
}

std::shared_ptr<IDisposable> Transactor::Begin() {
  if (level_ == std::numeric_limits<int>::max()) {
    throw OverflowException(u"The transactor's level cannot be raised any further.");
  }
  if (!scope_) {
    // Made before any event, so a failed allocation leaves no half-opened scope.
    auto link = std::make_shared<ScopeLink>(ScopeLink{this});
    scope_ = std::make_shared<DisposableAction>([link] {
      if (link->owner != nullptr) link->owner->End();
    });
    link_ = std::move(link);
  }
  if (level_ == 0) OnEntering();
  // An Entering handler may itself have moved the level.
  if (level_ == std::numeric_limits<int>::max()) {
    throw OverflowException(u"The transactor's level cannot be raised any further.");
  }
  ++level_;
  OnBegan();
  return scope_;
}

void Transactor::End() {
  if (level_ == std::numeric_limits<int>::min()) {
    throw OverflowException(u"The transactor's level cannot be lowered any further.");
  }
  --level_;
  OnEnded();
  LeaveIfIdle();
}

void Transactor::OnEntering() { Entering.Raise(); }

void Transactor::OnLeaving() { Leaving.Raise(); }

void Transactor::OnBegan(EventArgs& e) { Began.Raise(this, e); }

void Transactor::OnEnded(EventArgs& e) { Ended.Raise(this, e); }

void Transactor::OnBegan() { OnBegan(EventArgs::Empty()); }

void Transactor::OnEnded() { OnEnded(EventArgs::Empty()); }

}  // namespace Calvaron::Framework::ComponentModel
