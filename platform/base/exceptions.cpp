#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <utility>

namespace Calvaron::Framework {

namespace {

std::u16string OrDefault(std::u16string message, std::u16string_view fallback) {
  return message.empty() ? std::u16string(fallback) : std::move(message);
}

}  // namespace

Exception::Exception() : Exception(u"An error occurred.") {}

Exception::Exception(std::u16string message, std::exception_ptr inner)
    : message_(std::move(message)), inner_(std::move(inner)), what_(ToUtf8(message_)) {}

Exception::~Exception() = default;

#define CALVARON_DEFINE_EXCEPTION(Name, Base, DefaultText)                              \
  Name::Name() : Base(std::u16string(DefaultText)) {}                                   \
  Name::Name(std::u16string message, std::exception_ptr inner)                          \
      : Base(std::move(message), std::move(inner)) {}                                   \
  Name::~Name() = default;

CALVARON_DEFINE_EXCEPTION(ApplicationException, Exception, u"An application error occurred.")
CALVARON_DEFINE_EXCEPTION(SystemException, Exception, u"A system error occurred.")
CALVARON_DEFINE_EXCEPTION(InvalidOperationException, SystemException,
                          u"The operation is not valid in the object's current state.")
CALVARON_DEFINE_EXCEPTION(NotSupportedException, SystemException,
                          u"The operation is not supported.")
CALVARON_DEFINE_EXCEPTION(NotImplementedException, SystemException,
                          u"The operation is not implemented.")
CALVARON_DEFINE_EXCEPTION(KeyNotFoundException, SystemException,
                          u"The given key was not present.")
CALVARON_DEFINE_EXCEPTION(InvalidCastException, SystemException,
                          u"The value cannot be converted to the requested type.")
CALVARON_DEFINE_EXCEPTION(FormatException, SystemException,
                          u"The text does not have the expected format.")
CALVARON_DEFINE_EXCEPTION(ArithmeticException, SystemException,
                          u"An arithmetic operation failed.")
CALVARON_DEFINE_EXCEPTION(OverflowException, ArithmeticException,
                          u"The arithmetic operation resulted in an overflow.")
CALVARON_DEFINE_EXCEPTION(DivideByZeroException, ArithmeticException,
                          u"Attempted to divide by zero.")
CALVARON_DEFINE_EXCEPTION(IOException, SystemException, u"An I/O error occurred.")
CALVARON_DEFINE_EXCEPTION(EndOfStreamException, IOException,
                          u"Attempted to read past the end of the stream.")
CALVARON_DEFINE_EXCEPTION(FileNotFoundException, IOException, u"The file was not found.")
CALVARON_DEFINE_EXCEPTION(DirectoryNotFoundException, IOException,
                          u"The directory was not found.")
CALVARON_DEFINE_EXCEPTION(InvalidDataException, IOException,
                          u"The data is corrupt or not in the expected format.")
CALVARON_DEFINE_EXCEPTION(NullReferenceException, SystemException,
                          u"An absent object was used.")
CALVARON_DEFINE_EXCEPTION(IndexOutOfRangeException, SystemException,
                          u"The index was outside the bounds of the sequence.")
CALVARON_DEFINE_EXCEPTION(SecurityException, SystemException,
                          u"The operation is not permitted.")
CALVARON_DEFINE_EXCEPTION(CryptographicException, SystemException,
                          u"A cryptographic operation failed.")
CALVARON_DEFINE_EXCEPTION(TimeoutException, SystemException,
                          u"The operation timed out.")
CALVARON_DEFINE_EXCEPTION(ThreadInterruptedException, SystemException,
                          u"The thread was interrupted while waiting.")

#undef CALVARON_DEFINE_EXCEPTION

ArgumentException::ArgumentException() : SystemException(u"The value is not valid.") {}

ArgumentException::ArgumentException(std::u16string message, std::u16string paramName,
                                     std::exception_ptr inner)
    : SystemException(OrDefault(std::move(message), u"The value is not valid."),
                      std::move(inner)),
      paramName_(std::move(paramName)) {}

ArgumentException::~ArgumentException() = default;

ArgumentNullException::ArgumentNullException()
    : ArgumentException(u"The value cannot be absent.") {}

ArgumentNullException::ArgumentNullException(std::u16string paramName, std::u16string message)
    : ArgumentException(OrDefault(std::move(message), u"The value cannot be absent."),
                        std::move(paramName)) {}

ArgumentNullException::~ArgumentNullException() = default;

ArgumentOutOfRangeException::ArgumentOutOfRangeException()
    : ArgumentException(u"The value is outside the range of valid values.") {}

ArgumentOutOfRangeException::ArgumentOutOfRangeException(std::u16string paramName,
                                                         std::u16string message)
    : ArgumentException(
          OrDefault(std::move(message), u"The value is outside the range of valid values."),
          std::move(paramName)) {}

ArgumentOutOfRangeException::~ArgumentOutOfRangeException() = default;

ObjectDisposedException::ObjectDisposedException()
    : InvalidOperationException(u"The object was disposed and can no longer be used.") {}

ObjectDisposedException::ObjectDisposedException(std::u16string objectName,
                                                 std::u16string message)
    : InvalidOperationException(
          OrDefault(std::move(message), u"The object was disposed and can no longer be used.")),
      objectName_(std::move(objectName)) {}

ObjectDisposedException::~ObjectDisposedException() = default;

}  // namespace Calvaron::Framework
