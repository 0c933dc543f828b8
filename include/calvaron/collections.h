/// @file
/// Collections, comparers and algorithms.
///
/// - Comparison contracts and the default ordering and equality (`comparer.h`):
///   `Comparison<T>`, `IComparer<T>` (the untyped comparer is `IComparer<Value>`),
///   `IEqualityComparer<T>`, `DefaultCompare`, `DefaultEquals`, `DefaultHash`.
/// - Comparers (`comparers.h`): by projection, reversed, chained (`Comparers::ThenBy`),
///   from a comparison function, by converted values, `Int32Comparer`,
///   `TypeHierarchyComparer`; `ArgumentChecks` (`argumentchecks.h`).
/// - Sorting (`sorting.h`, namespace `Algorithms`): `QuickSort` and `CocktailSort`,
///   which make every exchange through a swapper, `Sorting::InsertionSort`,
///   `Sorting::CompareValues` and sorting by a given order of keys; `DBNull`
///   (`dbnull.h`), the database-null marker.
/// - `RandomAccessQueue<T>` (`randomaccessqueue.h`): a FIFO queue in a circular buffer
///   with access, insertion and removal at any position and binary search.
/// - Sequence operations: `Sequence<T>` (`sequence.h`), the lazy, re-enumerable range
///   the operations return; `Sequences` (`sequences.h`): counting, picking, type
///   filters, projections, maxima, uniformity tests and tree traversals; `Arrays`
///   (`arrays.h`); `Numeric` (`numeric.h`): clamping, wrapping, rounding, interpolation;
///   `CheckStates` (`checkstates.h`); `ObjectBag` (`objectbag.h`); `KeyMatchers`,
///   `IUniqueKey`, `IItemsHolder` (`keymatchers.h`).
/// - The everyday list and map: `ExList<T>` (`exlist.h`), `HistoryList<T>`
///   (`historylist.h`), `WeakList<T>` (`weaklist.h`), `ExDictionary<TKey, TValue>`
///   (`exdictionary.h`) and `DictionaryCollection<TKey, TValue>`
///   (`dictionarycollection.h`), built on the XML-capable list and map.
/// - `Range<T>`, `RangeIterator<T>` and `Ranges` (`range.h`): intervals with included or
///   excluded ends, enumerated by a step function.
/// - `ObjectModel::LRUCache<TKey, TValue>` and `ObjectModel::IndexedLinkedList<T>`
///   (`lrucache.h`): a capacity-bounded cache that evicts the least recently used entry.
/// - `Set<T>`, `QuickFindCollection<T>`, `SetSelection` (`set.h`): hashed sets in
///   insertion order; `CollectionBase<T>`, `GenericCollectionBase<T>`
///   (`collectionbase.h`): bases for typed collections with change points.
/// - `Lists` and `UntypedLists` (`lists.h`): neighbours, searches, moves of items and
///   selections, removals (also through trees of child lists) and property expressions.
/// - List views (`listviews.h`): `ListPart<T>`, a live window over an untyped list;
///   `Calvaron::Collections::ObjectModel::ReadOnlyConvertCollection<TView, T>`;
///   `SmartEnumerable<T>` with first/last/index entries.
///
/// @code
/// #include <calvaron/collections.h>
/// using namespace Calvaron::Framework;
/// std::vector<std::u16string> names{u"bb", u"a", u"ccc"};
/// auto byLength = Collections::ProjectionComparer<std::u16string>::Create(
///     [](const std::u16string& s) { return s.size(); });
/// Algorithms::QuickSort::Sort(names, Collections::ComparisonComparer<std::u16string>::
///                                        CreateComparison(byLength));
/// Collections::RandomAccessQueue<int> queue;
/// queue.Enqueue(3);
/// queue.Enqueue(1, 0);           // 1 3
/// int front = queue.Dequeue();   // 1
///
/// auto recent = std::make_shared<Collections::HistoryList<std::u16string>>();
/// recent->AddItem(u"a.txt");
/// int texts = Collections::Sequences::Count(*recent, [](const auto& name) {
///   return name.ends_with(u".txt");
/// });
/// @endcode
#pragma once

#include <calvaron/platform.h>

#include <calvaron/collections/argumentchecks.h>
#include <calvaron/collections/arrays.h>
#include <calvaron/collections/checkstates.h>
#include <calvaron/collections/collectionbase.h>
#include <calvaron/collections/comparer.h>
#include <calvaron/collections/comparers.h>
#include <calvaron/collections/dbnull.h>
#include <calvaron/collections/dictionarycollection.h>
#include <calvaron/collections/exdictionary.h>
#include <calvaron/collections/exlist.h>
#include <calvaron/collections/historylist.h>
#include <calvaron/collections/keymatchers.h>
#include <calvaron/collections/lists.h>
#include <calvaron/collections/listviews.h>
#include <calvaron/collections/lrucache.h>
#include <calvaron/collections/numeric.h>
#include <calvaron/collections/objectbag.h>
#include <calvaron/collections/randomaccessqueue.h>
#include <calvaron/collections/range.h>
#include <calvaron/collections/sequence.h>
#include <calvaron/collections/sequences.h>
#include <calvaron/collections/set.h>
#include <calvaron/collections/sorting.h>
#include <calvaron/collections/weaklist.h>
