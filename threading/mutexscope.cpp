#include <calvaron/threading/mutexscope.h>

#include <calvaron/foundation/errorreport.h>

namespace Calvaron::Framework::Threading {

std::shared_ptr<MutexScope> MutexScope::Acquire(std::u16string_view name, bool /*initiallyOwned*/) {
  auto mutex = std::make_shared<NamedMutex>(name);
  mutex->Lock();
  try {
    return std::make_shared<MutexScope>(std::move(mutex));
  } catch (...) {
    mutex->Unlock();
    throw;
  }
}

MutexScope::~MutexScope() {
  try {
    Dispose();
  } catch (...) {
    // Destroyed on another thread than the holder: the mutex object's destructor gives
    // the hold back.
    ErrorReport::Report(std::current_exception());
  }
}

std::shared_ptr<NamedMutex> MutexScope::Mutex() const {
  std::lock_guard<std::mutex> guard(lock_);
  return mutex_;
}

void MutexScope::Dispose() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!mutex_) return;
  mutex_->Unlock();  // raises for a foreign thread, before anything changes
  mutex_.reset();
}

}  // namespace Calvaron::Framework::Threading
