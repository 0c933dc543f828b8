/// @file
/// `IExecutable`: a command without arguments, as `EditContexts::Run` runs it.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>

namespace Calvaron::Framework::ComponentModel {

/// Something that can be run.
class CALVARON_API IExecutable {
 public:
  virtual ~IExecutable();

  /// Runs the command. Errors propagate to the caller.
  virtual void Execute() = 0;

 protected:
  IExecutable() = default;
  IExecutable(const IExecutable&) = default;
  IExecutable& operator=(const IExecutable&) = default;
};

CALVARON_TYPE(IExecutable, u"Calvaron.Framework.ComponentModel.IExecutable") {}

}  // namespace Calvaron::Framework::ComponentModel
