// The errors of RandomAccessQueue, kept out of line so the template's paths stay small.
#include <calvaron/collections/randomaccessqueue.h>

#include <calvaron/platform/exceptions.h>

namespace Calvaron::Framework::Detail {

// Throws the same exception with the same parameter name as ThrowQueueCopyIndex, but as a separate
// function, so a change made here does not reach the copy error.
void ThrowQueueIndex() { throw ArgumentOutOfRangeException(u"index"); }

void ThrowQueueEmpty() { throw InvalidOperationException(u"Dequeue called on an empty queue."); }

void ThrowQueueModified() {
  throw InvalidOperationException(u"Collection was modified after the enumerator was created");
}

void ThrowQueueNoElement() {
  throw InvalidOperationException(u"The enumerator is not positioned on an element.");
}

// 2147483647 is the largest int, so one more element would give a count that an int cannot
// express.
void ThrowQueueFull() {
  throw InvalidOperationException(u"The queue cannot hold more than 2147483647 elements.");
}

void ThrowQueueNotComparable() {
  throw ArgumentException(u"obj does not implement IComparable", u"obj");
}

void ThrowQueueCopyIndex() { throw ArgumentOutOfRangeException(u"index"); }

// Blames the destination array, not the index, because here it is the room for the queue's
// elements that falls short.
void ThrowQueueCopySpace() {
  throw ArgumentException(u"Not enough space in array for contents of queue", u"dest");
}

void ThrowQueueReset() {
  throw NotSupportedException(u"The queue's enumerator cannot be reset.");
}

}  // namespace Calvaron::Framework::Detail
