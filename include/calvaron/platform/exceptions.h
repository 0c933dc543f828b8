/// @file
/// The library's error types.
///
/// Every error carries a message text and an optional inner error. `Exception` is the
/// root; `ApplicationException` is the base of errors that libraries and applications
/// raise; the standard kinds derive from `SystemException`. Errors are raised, never
/// returned, and arguments are checked before any effect.
///
/// @code
/// try {
///   list.RemoveAt(7);
/// } catch (const ArgumentOutOfRangeException& e) {
///   std::cerr << e.what() << '\n';   // UTF-8 form of e.Message()
/// }
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <exception>
#include <string>
#include <string_view>

namespace Calvaron::Framework {

/// Root of the library's error types: a message and an optional inner error.
class CALVARON_API Exception : public std::exception {
 public:
  /// An error with the general default message.
  Exception();
  /// An error with `message` (kept unchanged) and an optional inner error.
  explicit Exception(std::u16string message, std::exception_ptr inner = nullptr);
  ~Exception() override;
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;

  /// The message text.
  const std::u16string& Message() const noexcept { return message_; }
  /// The error that caused this one, or a null pointer.
  const std::exception_ptr& InnerException() const noexcept { return inner_; }
  /// The message in UTF-8.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::u16string message_;
  std::exception_ptr inner_;
  std::string what_;
};

/// Declares an error type `Name` deriving from `Base`, with the constructors (),
/// (message) and (message, inner error).
#define CALVARON_DECLARE_EXCEPTION(Name, Base)                                  \
  class CALVARON_API Name : public Base {                                       \
   public:                                                                      \
    /** An error with the default message of its kind. */                      \
    Name();                                                                     \
    /** An error with `message` (kept unchanged) and an optional inner error. */ \
    explicit Name(std::u16string message, std::exception_ptr inner = nullptr);  \
    ~Name() override;                                                           \
    Name(const Name&) = default;                                                \
    Name& operator=(const Name&) = default;                                     \
  }

/// Base of the errors that libraries and applications raise.
CALVARON_DECLARE_EXCEPTION(ApplicationException, Exception);
/// Base of the standard error kinds.
CALVARON_DECLARE_EXCEPTION(SystemException, Exception);

/// An argument is not valid. Carries the parameter's name when it is known.
class CALVARON_API ArgumentException : public SystemException {
 public:
  /// An error with the default message and no parameter name.
  ArgumentException();
  /// An error with `message`, the parameter name (may be empty) and an inner error.
  explicit ArgumentException(std::u16string message, std::u16string paramName = {},
                             std::exception_ptr inner = nullptr);
  ~ArgumentException() override;
  ArgumentException(const ArgumentException&) = default;
  ArgumentException& operator=(const ArgumentException&) = default;

  /// The name of the parameter at fault, or the empty text.
  const std::u16string& ParamName() const noexcept { return paramName_; }

 private:
  std::u16string paramName_;
};

/// An argument that must be present was absent (a null pointer, an empty handle).
class CALVARON_API ArgumentNullException : public ArgumentException {
 public:
  ArgumentNullException();
  /// An error naming the parameter; the message defaults to the kind's text.
  explicit ArgumentNullException(std::u16string paramName, std::u16string message = {});
  ~ArgumentNullException() override;
  ArgumentNullException(const ArgumentNullException&) = default;
  ArgumentNullException& operator=(const ArgumentNullException&) = default;
};

/// An argument lies outside the range of valid values (an index, a count, a size).
class CALVARON_API ArgumentOutOfRangeException : public ArgumentException {
 public:
  ArgumentOutOfRangeException();
  /// An error naming the parameter; the message defaults to the kind's text.
  explicit ArgumentOutOfRangeException(std::u16string paramName, std::u16string message = {});
  ~ArgumentOutOfRangeException() override;
  ArgumentOutOfRangeException(const ArgumentOutOfRangeException&) = default;
  ArgumentOutOfRangeException& operator=(const ArgumentOutOfRangeException&) = default;
};

/// The object's state does not allow the call.
CALVARON_DECLARE_EXCEPTION(InvalidOperationException, SystemException);

/// The object was closed or disposed and can no longer be used.
class CALVARON_API ObjectDisposedException : public InvalidOperationException {
 public:
  ObjectDisposedException();
  /// An error naming the disposed object; the message defaults to the kind's text.
  explicit ObjectDisposedException(std::u16string objectName, std::u16string message = {});
  ~ObjectDisposedException() override;
  ObjectDisposedException(const ObjectDisposedException&) = default;
  ObjectDisposedException& operator=(const ObjectDisposedException&) = default;

  /// The name of the disposed object, or the empty text.
  const std::u16string& ObjectName() const noexcept { return objectName_; }

 private:
  std::u16string objectName_;
};

/// The operation is not offered by this object (a read on a write-only stream).
CALVARON_DECLARE_EXCEPTION(NotSupportedException, SystemException);
/// The operation has no implementation.
CALVARON_DECLARE_EXCEPTION(NotImplementedException, SystemException);
/// A key was not found in a map or catalogue.
CALVARON_DECLARE_EXCEPTION(KeyNotFoundException, SystemException);
/// A value could not be converted to the requested type.
CALVARON_DECLARE_EXCEPTION(InvalidCastException, SystemException);
/// A text does not have the expected format.
CALVARON_DECLARE_EXCEPTION(FormatException, SystemException);
/// An arithmetic operation failed.
CALVARON_DECLARE_EXCEPTION(ArithmeticException, SystemException);
/// An arithmetic result or a conversion does not fit its type.
CALVARON_DECLARE_EXCEPTION(OverflowException, ArithmeticException);
/// A division by zero.
CALVARON_DECLARE_EXCEPTION(DivideByZeroException, ArithmeticException);
/// An input or output operation failed.
CALVARON_DECLARE_EXCEPTION(IOException, SystemException);
/// A read went past the end of a stream.
CALVARON_DECLARE_EXCEPTION(EndOfStreamException, IOException);
/// A file does not exist.
CALVARON_DECLARE_EXCEPTION(FileNotFoundException, IOException);
/// A directory does not exist.
CALVARON_DECLARE_EXCEPTION(DirectoryNotFoundException, IOException);
/// Data read from a stream or file is corrupt or not in the expected format.
CALVARON_DECLARE_EXCEPTION(InvalidDataException, IOException);
/// An absent object was used.
CALVARON_DECLARE_EXCEPTION(NullReferenceException, SystemException);
/// An index lies outside the bounds of an array or sequence.
CALVARON_DECLARE_EXCEPTION(IndexOutOfRangeException, SystemException);
/// The operation is not permitted.
CALVARON_DECLARE_EXCEPTION(SecurityException, SystemException);
/// A cryptographic operation failed (bad key, bad padding, bad data).
CALVARON_DECLARE_EXCEPTION(CryptographicException, SystemException);
/// An operation did not finish in the time allowed.
CALVARON_DECLARE_EXCEPTION(TimeoutException, SystemException);
/// A thread was interrupted while it waited or slept.
CALVARON_DECLARE_EXCEPTION(ThreadInterruptedException, SystemException);

}  // namespace Calvaron::Framework
