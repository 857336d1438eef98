/*
 * Builds the file and list exceptions' messages from a fixed sentence, the quoted file name and a
 * reason. The constructors that take only an error number use the system's text for it as that
 * reason.
 */
#include "base/Exception.h"

#include <cstring>

namespace lorvant {

EFOpenError::EFOpenError(const std::string& file_name, const std::string& reason, int error_number)
    : Exception("Cannot open file \"" + file_name + "\". " + reason, error_number) {}

EFOpenError::EFOpenError(const std::string& file_name, int error_number)
    : EFOpenError(file_name, SystemErrorText(error_number), error_number) {}

EFCreateError::EFCreateError(const std::string& file_name, const std::string& reason,
                             int error_number)
    : Exception("Cannot create file \"" + file_name + "\". " + reason, error_number) {}

EFCreateError::EFCreateError(const std::string& file_name, int error_number)
    : EFCreateError(file_name, SystemErrorText(error_number), error_number) {}

EReadError::EReadError(const std::string& file_name, int error_number)
    : Exception("Cannot read file \"" + file_name + "\". " + SystemErrorText(error_number),
                error_number) {}

EListError::EListError(long long index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

std::string SystemErrorText(int error_number) {
  char buf[256];
  // The GNU strerror_r returns the text, which need not be in buf.
  return ::strerror_r(error_number, buf, sizeof(buf));
}

std::string ReasonOf(const Exception& e) {
  // For an EFOpenError made from an error number, this gives only the system's text and not the
  // "Cannot open file" sentence. An exception with number 0 gives its full message.
  return e.ErrorNumber() != 0 ? SystemErrorText(e.ErrorNumber()) : e.Message();
}

}  // namespace lorvant
