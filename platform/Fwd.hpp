#pragma once
// The device services other layers name in their headers without needing
// their definitions.

namespace platform {

class Clipboard;
class ShareSheet;
class UrlOpener;
struct Services;

}  // namespace platform
