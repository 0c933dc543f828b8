/*
 * Checks how ObservableObject turns property changes into PropertyChanged events: sent at once,
 * collected by an update scope, or dropped by a suspension. In the fixture a handler appends the
 * announced names to seen_, so tests compare both names and order. Scopes come from Begin() on the
 * updater or suspender and end with Dispose(), called directly or by Using at the end of a block;
 * closing the outermost update scope starts delivery. Further tests cover handlers that queue
 * names or throw during delivery, transactors that outlive their object, serialised copies, and
 * the matching of names.
 */
#include <calvaron/componentmodel/observableobject.h>
#include <calvaron/componentmodel/propertychangedutility.h>
#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/xmlserializer.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Calvaron::Framework::ComponentModel::Testing {

// An observable class with one property per kind of equality that SetProperty applies.
class Person : public ObservableObject {
 public:
  const std::u16string& Name() const { return name_; }
  bool SetName(std::u16string value) { return SetProperty(u"Name", name_, std::move(value)); }

  int Age() const { return age_; }
  // NotifyCallerPropertyChanged takes the name from the calling method and drops the "Set" prefix,
  // so this announces "Age". It does not compare values; without the early return, setting the
  // same age would announce again.
  void SetAge(int value) {
    if (age_ == value) return;
    age_ = value;
    NotifyCallerPropertyChanged();
  }

  double Score() const { return score_; }
  bool SetScore(double value) { return SetProperty(u"Score", score_, value); }

  Color Accent() const { return accent_; }
  bool SetAccent(Color value) { return SetProperty(u"Accent", accent_, value); }

  const std::shared_ptr<Person>& Friend() const { return friend_; }
  bool SetFriend(std::shared_ptr<Person> value) {
    return SetProperty(u"Friend", friend_, std::move(value));
  }

  const std::optional<std::u16string>& Nickname() const { return nickname_; }
  bool SetNickname(std::optional<std::u16string> value) {
    return SetProperty(u"Nickname", nickname_, std::move(value));
  }

  // Public so that tests can pass it by reference to SetProperty, which needs the storage itself
  // to compare and assign.
  Value Tag;  // stored through the public untyped SetProperty

  // Not declared to the catalogue.
  int Secret() const { return 0; }

  // Has no "Set" prefix, so the method's whole name is announced.
  void Rename() { NotifyCallerPropertyChanged(); }
  void ChangeEntry(const Value& key) { NotifyIndexerChanged(key); }
  void ChangeEntries() { NotifyIndexerChanged(); }
  void Flush() { FlushPropertyChanged(); }

  // Equality by name, so that two people compare by value in SetFriend.
  bool Equals(const Object& other) const override {
    // An object of another class gives a null cast and counts as unequal. Two people with empty
    // names are equal.
    const auto* person = dynamic_cast<const Person*>(&other);
    return person != nullptr && person->name_ == name_;
  }

 private:
  std::u16string name_;
  int age_ = 0;
  double score_ = 0;
  Color accent_;
  std::shared_ptr<Person> friend_;
  std::optional<std::u16string> nickname_;
};

// Accent, Friend and Nickname are left out, yet their setters announce, because they pass the name
// as text. A member pointer needs an entry here to be turned into a name, which is why selecting
// Secret throws.
CALVARON_TYPE(Person, u"Calvaron.Framework.ComponentModel.Testing.Person") {
  type.Base<ObservableObject>()
      .Property(u"Name", &Person::Name, &Person::SetName)
      .Property(u"Age", &Person::Age, &Person::SetAge)
      .Property(u"Score", &Person::Score, &Person::SetScore)
      .Field(u"Tag", &Person::Tag);
}

class StrictPerson : public Person {
 public:
  bool ThrowOnInvalidPropertyName() const override { return true; }
};

// Declares no properties of its own, so a lookup of "Age" on this type succeeds only by way of the
// base.
CALVARON_TYPE(StrictPerson, u"Calvaron.Framework.ComponentModel.Testing.StrictPerson") {
  type.Base<Person>();
}

// A serialisable observable class.
class Note : public ObservableObject {
 public:
  std::u16string Text;
};

CALVARON_TYPE(Note, u"Calvaron.Framework.ComponentModel.Testing.Note") {
  type.Base<ObservableObject>().Attributes(SerializableAttribute()).Property(u"Text", &Note::Text);
}

namespace {

// GoogleTest builds a new fixture for each test, so person_ has default values and seen_ is empty
// at the start.
class ObservableObjectTest : public ::testing::Test {
 protected:
  // Subscribes before the test body does. The recorder therefore runs ahead of handlers added
  // later, and a name is already in seen_ when such a handler throws or starts a nested delivery.
  void SetUp() override { Listen(*person_); }

  // Objects listened to share one seen_, so names from two of them would be mixed; the sender
  // check ties each handler to its own object.
  void Listen(Person& person) {
    person.PropertyChanged += [this, &person](Object* sender, PropertyChangedEventArgs& e) {
      EXPECT_EQ(sender, &person);
      seen_.push_back(e.PropertyName());
    };
  }

  std::shared_ptr<Person> person_ = std::make_shared<Person>();
  std::vector<std::u16string> seen_;
};

using Names = std::vector<std::u16string>;

// Outside a scope nothing is merged: the second "Name" arrives again, and the empty name passes
// through like any other.
TEST_F(ObservableObjectTest, AnnouncesAtOnceOutsideScopes) {
  person_->NotifyPropertyChanged(u"Name");
  person_->NotifyPropertyChanged(u"");
  person_->NotifyPropertyChanged(u"Name");
  EXPECT_EQ(seen_, (Names{u"Name", u"", u"Name"}));
}

TEST_F(ObservableObjectTest, UpdateScopeDeliversEachNameOnceInFirstArrivalOrder) {
  {
    auto outer = Using(person_->PropertyUpdater()->Begin());
    person_->NotifyPropertyChanged(u"A");
    person_->NotifyPropertyChanged(u"B");
    {
      auto inner = Using(person_->PropertyUpdater()->Begin());
      // "A" is already waiting and keeps its first place, so the arrivals A, B, A, C become A, B,
      // C. Closing the inner scope delivers nothing, since the outer one is still open.
      person_->NotifyPropertyChanged(u"A");
      person_->NotifyPropertyChanged(u"C");
    }
    EXPECT_TRUE(seen_.empty()) << "nothing before the outermost scope closes";
    EXPECT_TRUE(person_->IsPropertyChangedUpdate());
  }
  EXPECT_FALSE(person_->IsPropertyChangedUpdate());
  EXPECT_EQ(seen_, (Names{u"A", u"B", u"C"}));
  person_->Flush();
  EXPECT_EQ(seen_.size(), 3u) << "the queue is gone after delivery";
}

TEST_F(ObservableObjectTest, NamesQueuedWithoutHandlersAreStillCollected) {
  auto silent = std::make_shared<Person>();
  EXPECT_FALSE(silent->HasPropertyChangedHandler());
  // Held in a variable instead of Using, because the scope has to close before the last check and
  // after the handler is attached.
  auto scope = silent->PropertyUpdater()->Begin();
  // Queued while nobody listens. Skipping the queue for lack of handlers would lose the name for a
  // listener that joins before the scope closes.
  silent->NotifyPropertyChanged(u"Name");
  Listen(*silent);
  EXPECT_TRUE(silent->HasPropertyChangedHandler());
  scope->Dispose();
  EXPECT_EQ(seen_, (Names{u"Name"}));
}

TEST_F(ObservableObjectTest, SuspensionDropsAnnouncementsForGood) {
  {
    auto suspended = Using(person_->PropertySuspender()->Begin());
    EXPECT_TRUE(person_->IsPropertyChangedLocked());
    EXPECT_TRUE(person_->SetName(u"Ada")) << "the value is stored all the same";
  }
  EXPECT_EQ(person_->Name(), u"Ada");
  EXPECT_TRUE(seen_.empty());

  // A name queued before the suspension opened is dropped when the update closes inside
  // it; and a change made while both scopes are open is lost as well.
  auto update = person_->PropertyUpdater()->Begin();
  person_->NotifyPropertyChanged(u"A");
  auto suspension = person_->PropertySuspender()->Begin();
  person_->NotifyPropertyChanged(u"B");
  update->Dispose();
  suspension->Dispose();
  EXPECT_TRUE(seen_.empty());
  // Only "C" arrives, which shows that neither "A" nor "B" was kept somewhere for a later
  // announcement.
  person_->NotifyPropertyChanged(u"C");
  EXPECT_EQ(seen_, (Names{u"C"}));
}

TEST_F(ObservableObjectTest, SetPropertyAnnouncesOnlyRealChanges) {
  auto ada = std::make_shared<Person>();
  ada->SetName(u"Ada");
  auto adaAgain = std::make_shared<Person>();
  adaAgain->SetName(u"Ada");
  // NaN differs from itself under ==, so a plain comparison would announce each repeated set.
  // SetProperty treats two NaNs as equal.
  const double nan = std::numeric_limits<double>::quiet_NaN();

  struct Step {
    const char* what;
    std::function<bool()> set;
    bool changed;
  };
  // The steps run in order on one person, and each starts from the value the previous one left, so
  // they cannot be reordered freely. The zero step sets twice: NaN to 0.0 is a change, 0.0 to -0.0
  // is not, which leaves one event. Value(1L) replaces Value(1) although the numbers match,
  // because the held types differ. Color::Red() equals the unnamed colour with ARGB 255, 255, 0,
  // 0, so the stored one is kept.
  const std::vector<Step> steps = {
      {"text", [&] { return person_->SetName(u"Ada"); }, true},
      {"same text", [&] { return person_->SetName(u"Ada"); }, false},
      {"number", [&] { return person_->SetScore(nan); }, true},
      {"NaN again", [&] { return person_->SetScore(nan); }, false},
      {"-0 after +0", [&] { return person_->SetScore(0.0) && !person_->SetScore(-0.0); }, true},
      {"null pointer", [&] { return person_->SetFriend(nullptr); }, false},
      {"object", [&] { return person_->SetFriend(ada); }, true},
      {"equal object", [&] { return person_->SetFriend(adaAgain); }, false},
      {"absent optional", [&] { return person_->SetNickname(std::nullopt); }, false},
      {"empty text is not absent", [&] { return person_->SetNickname(u""); }, true},
      {"same optional", [&] { return person_->SetNickname(u""); }, false},
      {"untyped", [&] { return person_->SetProperty(u"Tag", person_->Tag, Value(1)); }, true},
      {"untyped equal", [&] { return person_->SetProperty(u"Tag", person_->Tag, Value(1)); },
       false},
      {"untyped other width", [&] { return person_->SetProperty(u"Tag", person_->Tag, Value(1L)); },
       true},
      {"colour", [&] { return person_->SetAccent(Color::Blue()); }, true},
      {"other colour", [&] { return person_->SetAccent(Color::FromArgb(255, 255, 0, 0)); }, true},
      {"named colour of equal ARGB", [&] { return person_->SetAccent(Color::Red()); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // seen_ grows over the whole table, so each step is judged by the difference: one event for a
    // change, none otherwise.
    const std::size_t before = seen_.size();
    EXPECT_EQ(step.set(), step.changed);
    EXPECT_EQ(seen_.size() - before, step.changed ? 1u : 0u);
  }
  EXPECT_EQ(person_->Friend(), ada) << "an equal object does not replace the stored one";
  EXPECT_EQ(person_->Accent().Name(), u"") << "the unnamed colour stays";
}

TEST_F(ObservableObjectTest, HandlerErrorsPropagateAfterTheValueIsStored) {
  // The exception leaves through SetProperty to the caller of the setter. The value was assigned
  // before the event and is not rolled back, so a caller that catches the error finds the new name
  // in place.
  person_->PropertyChanged += [](Object*, PropertyChangedEventArgs&) {
    throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(person_->SetName(u"Ada"), std::runtime_error);
  EXPECT_EQ(person_->Name(), u"Ada");
}

TEST_F(ObservableObjectTest, SelectorsNameTheDeclaredProperty) {
  EXPECT_EQ(ObservableObject::Property(&Person::Name), u"Name");
  EXPECT_EQ(ObservableObject::Property(&Person::Tag), u"Tag");
  EXPECT_TRUE(ObservableObject::IsProperty(u"Age", &Person::Age));
  // Names are compared with case, so "age" does not match the declared "Age".
  EXPECT_FALSE(ObservableObject::IsProperty(u"age", &Person::Age));
  person_->NotifyPropertyChanged(&Person::Score);
  EXPECT_EQ(seen_, (Names{u"Score"}));
  // The name is resolved before anything is raised, so the exception leaves seen_ with the single
  // "Score" from above.
  EXPECT_THROW(person_->NotifyPropertyChanged(&Person::Secret), ArgumentException);
  EXPECT_THROW(ObservableObject::Property(&Person::Secret), ArgumentException);
  EXPECT_EQ(seen_.size(), 1u);
}

TEST_F(ObservableObjectTest, CallerAndIndexerNames) {
  person_->SetAge(36);
  person_->Rename();
  person_->ChangeEntry(Value(5));
  person_->ChangeEntry(Value(u"key"));
  person_->ChangeEntries();
  // The key's text goes between the brackets: 5 gives "Item[5]" and the text key gives
  // "Item[key]". Without a key the brackets stay empty.
  EXPECT_EQ(seen_, (Names{u"Age", u"Rename", u"Item[5]", u"Item[key]", u"Item[]"}));
}

TEST_F(ObservableObjectTest, CheckPropertyNameRaisesOnlyWhenAsked) {
  EXPECT_NO_THROW(person_->CheckPropertyName(u"Name"));
  EXPECT_NO_THROW(person_->CheckPropertyName(u""));
  // An unknown name is tolerated here because Person does not override ThrowOnInvalidPropertyName;
  // StrictPerson returns true and gets the exception.
  EXPECT_NO_THROW(person_->CheckPropertyName(u"Nope"));

  auto strict = std::make_shared<StrictPerson>();
  EXPECT_NO_THROW(strict->CheckPropertyName(u"Age")) << "inherited properties count";
  // The empty name stands for the object as a whole, so even the strict class accepts it.
  EXPECT_NO_THROW(strict->CheckPropertyName(u""));
  // Written as try and catch because the message and the parameter name are inspected; ADD_FAILURE
  // is reached when nothing is thrown.
  try {
    strict->CheckPropertyName(u"age");
    ADD_FAILURE() << "a name differing in case is not a property";
  } catch (const ArgumentException& e) {
    EXPECT_TRUE(e.Message().ends_with(u" age")) << "the fixed prefix, then the name alone";
    EXPECT_EQ(e.ParamName(), u"propertyName");
  }
#if !defined(NDEBUG)
  // With NDEBUG the macro does nothing and would not throw, so this check is compiled in debug
  // builds alone.
  EXPECT_THROW(CALVARON_CHECK_PROPERTY_NAME(*strict, u"Nope"), ArgumentException);
#endif
}

TEST_F(ObservableObjectTest, NameQueuedByAHandlerDuringDeliveryIsDelivered) {
  person_->PropertyChanged += [this](Object*, PropertyChangedEventArgs& e) {
    // No scope is open at this point, so nothing else would trigger delivery of "C". The running
    // delivery has to look at the queue again after each handler instead of walking a copy made at
    // the start.
    if (e.PropertyName() == u"A") person_->QueuePropertyChanged(u"C");
  };
  {
    auto update = Using(person_->PropertyUpdater()->Begin());
    person_->NotifyPropertyChanged(u"A");
    person_->NotifyPropertyChanged(u"B");
  }
  EXPECT_EQ(seen_, (Names{u"A", u"B", u"C"}));
  person_->Flush();
  EXPECT_EQ(seen_.size(), 3u) << "the queue is gone after delivery";
}

// A handler that opens and closes an update scope while the queue is being delivered
// starts a nested delivery of what is still waiting; no name arrives twice.
TEST_F(ObservableObjectTest, NestedDeliveryDuringFlushDeliversNoNameTwice) {
  person_->PropertyChanged += [this](Object*, PropertyChangedEventArgs& e) {
    // Stops the handler from opening further scopes when the nested delivery brings it "B" and
    // "C".
    if (e.PropertyName() != u"A") return;
    auto nested = Using(person_->PropertyUpdater()->Begin());
    person_->NotifyPropertyChanged(u"C");
    // "B" is still waiting from the outer scope, so this adds nothing, while "C" lines up behind
    // it. Closing the nested scope delivers B and then C, and the outer delivery finds an empty
    // queue when it resumes.
    person_->NotifyPropertyChanged(u"B");
  };
  {
    auto update = Using(person_->PropertyUpdater()->Begin());
    person_->NotifyPropertyChanged(u"A");
    person_->NotifyPropertyChanged(u"B");
  }
  EXPECT_EQ(seen_, (Names{u"A", u"B", u"C"}));
}

// An update scope that a handler keeps open takes over what is still queued.
TEST_F(ObservableObjectTest, UpdateScopeOpenedDuringDeliveryHoldsTheRest) {
  std::shared_ptr<IDisposable> held;
  person_->PropertyChanged += [this, &held](Object*, PropertyChangedEventArgs& e) {
    if (e.PropertyName() != u"A") return;
    // Stored outside the handler so that the scope stays open after the handler returns.
    held = person_->PropertyUpdater()->Begin();
    person_->NotifyPropertyChanged(u"C");
  };
  {
    auto update = Using(person_->PropertyUpdater()->Begin());
    person_->NotifyPropertyChanged(u"A");
    person_->NotifyPropertyChanged(u"B");
  }
  // After "A" the object is inside an update again, so delivery stops with "B" waiting and "C"
  // behind it. Disposing the held scope sends both.
  EXPECT_EQ(seen_, (Names{u"A"}));
  EXPECT_TRUE(person_->IsPropertyChangedUpdate());
  held->Dispose();
  EXPECT_EQ(seen_, (Names{u"A", u"B", u"C"}));
}

TEST_F(ObservableObjectTest, FailedDeliveryDropsTheRestOfItsBatch) {
  person_->PropertyChanged += [](Object*, PropertyChangedEventArgs& e) {
    if (e.PropertyName() == u"A") throw std::runtime_error("handler failed");
  };
  auto update = person_->PropertyUpdater()->Begin();
  person_->NotifyPropertyChanged(u"A");
  person_->NotifyPropertyChanged(u"B");
  // The error from the handler comes out of Dispose, but the scope still counts as closed;
  // otherwise the object would go on collecting names without end.
  EXPECT_THROW(update->Dispose(), std::runtime_error);
  EXPECT_FALSE(person_->IsPropertyChangedUpdate());
  // An empty scope forces a delivery, which would bring out "B" if it were still queued.
  person_->PropertyUpdater()->Begin()->Dispose();
  EXPECT_EQ(seen_, (Names{u"A"})) << "B is neither delivered late nor twice";
}

TEST_F(ObservableObjectTest, OverriddenRaiserSeesEveryDelivery) {
  class Counting : public ObservableObject {
   public:
    Names raised;

   protected:
    // Both direct announcements and queued ones pass through this override. It must call the base,
    // which raises the event. The two "Y" are merged before they get here, so it runs once for
    // them.
    void OnPropertyChanged(std::u16string_view name) override {
      raised.emplace_back(name);
      ObservableObject::OnPropertyChanged(name);
    }
  };
  auto counting = std::make_shared<Counting>();
  counting->NotifyPropertyChanged(u"X");
  {
    auto update = Using(counting->PropertyUpdater()->Begin());
    counting->NotifyPropertyChanged(u"Y");
    counting->NotifyPropertyChanged(u"Y");
  }
  EXPECT_EQ(counting->raised, (Names{u"X", u"Y"}));
}

TEST(ObservableObject, TransactorsKeptPastTheObjectDoNothing) {
  std::shared_ptr<Transactor> updater;
  // Declared outside the block so that it outlives the person, which is destroyed with its scope
  // open and "Name" still queued.
  std::shared_ptr<IDisposable> scope;
  {
    auto person = std::make_shared<Person>();
    updater = person->PropertyUpdater();
    EXPECT_EQ(person->PropertyUpdater(), updater) << "made once";
    scope = updater->Begin();
    person->NotifyPropertyChanged(u"Name");
  }
  EXPECT_NO_THROW(scope->Dispose());
  // Closing the scope still ends the transaction, even though there is no object left to notify.
  EXPECT_FALSE(updater->IsActive());
}

TEST(ObservableObject, QueuedNamesTravelWithABinaryCopy) {
  auto note = std::make_shared<Note>();
  note->Text = u"draft";
  // Stays open to the end of the test, so the names are still in the queue when the note is
  // written, both here and in the XML form below.
  auto update = Using(note->PropertyUpdater()->Begin());
  note->NotifyPropertyChanged(u"Text");
  note->NotifyPropertyChanged(u"Title");
  note->NotifyPropertyChanged(u"Text");

  const BinaryObjectSerializer serializer;
  const auto copy = serializer.FromBytes<Note>(serializer.ToBytes(Value(note)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Text, u"draft");
  EXPECT_FALSE(copy->IsPropertyChangedUpdate()) << "an open scope is not part of the state";
  Names seen;
  const auto listen = [&seen](Object*, PropertyChangedEventArgs& e) {
    seen.push_back(e.PropertyName());
  };
  copy->PropertyChanged += listen;
  // The copy has names waiting but no scope to close, so an empty one is opened and closed to
  // deliver them. The repeated "Text" was merged before copying, which leaves two names.
  copy->PropertyUpdater()->Begin()->Dispose();
  EXPECT_EQ(seen, (Names{u"Text", u"Title"}));

  // With nothing queued, the copy has nothing to deliver.
  const auto quiet = serializer.FromBytes<Note>(serializer.ToBytes(Value(copy)));
  quiet->PropertyChanged += listen;
  quiet->PropertyUpdater()->Begin()->Dispose();
  EXPECT_EQ(seen.size(), 2u);

  // The XML form holds public properties only.
  const std::u16string xml = XmlSerializer(TypeOf<Note>()).SerializeToText(Value(note));
  EXPECT_NE(xml.find(u"<Text>draft</Text>"), std::u16string::npos) << ToUtf8(xml);
  // "Title" exists nowhere but in the queue, so finding it would mean that pending names had
  // leaked into the XML.
  EXPECT_EQ(xml.find(u"Title"), std::u16string::npos) << ToUtf8(xml);
}

TEST(ObservableObject, IsDeclaredToTheCatalogue) {
  const Type& type = TypeOf<ObservableObject>();
  EXPECT_EQ(type.FullName(), u"Calvaron.Framework.ComponentModel.ObservableObject");
  EXPECT_TRUE(TypeOf<INotifyPropertyChanged>().IsInterface());
  EXPECT_TRUE(TypeOf<INotifyPropertyChanged>().IsAssignableFrom(TypeOf<Person>()));
  EXPECT_TRUE(type.IsAssignableFrom(Person().GetType()));
}

TEST(PropertyChangedUtility, EmptyOrExactNameIsAffected) {
  struct Row {
    std::u16string_view changed;
    std::u16string_view property;
    bool affected;
  };
  // An empty changed name affects whatever property is asked about, including an empty one.
  // Otherwise the two must match exactly, so "name" does not affect "Name".
  const Row rows[] = {
      {u"", u"Name", true},      {u"Name", u"Name", true},  {u"name", u"Name", false},
      {u"Other", u"Name", false}, {u"", u"", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PropertyChangedUtility::IsAffected(row.changed, row.property), row.affected);
    // The overload taking event arguments must give the same answer as the one taking the bare
    // name.
    EXPECT_EQ(PropertyChangedUtility::IsAffected(
                  PropertyChangedEventArgs(std::u16string(row.changed)), row.property),
              row.affected);
  }
}

}  // namespace
}  // namespace Calvaron::Framework::ComponentModel::Testing
