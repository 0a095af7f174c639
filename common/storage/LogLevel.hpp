/*
 * Names the severities that Debug::Log maps to engine log levels.
 */
#pragma once

namespace Ostrel {

enum class LogLevel { Message = 0, Info = 1, ErrorEditorOnly = 2, Warning = 3, Error = 4 };

}  // namespace Ostrel
