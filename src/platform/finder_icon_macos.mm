#include "platform/finder_icon.h"

#import <AppKit/AppKit.h>

#include <string>

namespace platform::mac {
namespace {

/// An image made from PNG bytes, or nil when AppKit cannot read them.
NSImage* image(std::string_view png) {
  NSData* data = [NSData dataWithBytes:png.data() length:png.size()];
  return [[NSImage alloc] initWithData:data];
}

}  // namespace

bool set_file_icon(std::string_view path, std::optional<std::string_view> png) {
  @autoreleasepool {
    NSImage* icon = nil;
    if (png) {
      icon = image(*png);
      if (icon == nil) return false;
    }
    NSString* target = [NSString stringWithUTF8String:std::string(path).c_str()];
    return [[NSWorkspace sharedWorkspace] setIcon:icon forFile:target options:0];
  }
}

}  // namespace platform::mac
