#include "platform/dock_icon.h"

#import <AppKit/AppKit.h>

#include <cstring>

namespace platform::mac {
namespace {

/// An image holding a copy of the picture's pixels, or nil when AppKit cannot make one.
NSImage* image(const RgbaImage& picture) {
  const NSInteger width = picture.width;
  const NSInteger height = picture.height;
  NSBitmapImageRep* pixels = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:nullptr
                                                                     pixelsWide:width
                                                                     pixelsHigh:height
                                                                  bitsPerSample:8
                                                                samplesPerPixel:4
                                                                       hasAlpha:YES
                                                                       isPlanar:NO
                                                                 colorSpaceName:NSDeviceRGBColorSpace
                                                                   bitmapFormat:NSBitmapFormatAlphaNonpremultiplied
                                                                    bytesPerRow:width * 4
                                                                   bitsPerPixel:32];
  if (pixels == nil || [pixels bitmapData] == nullptr) return nil;
  std::memcpy([pixels bitmapData], picture.data.data(), picture.data.size());
  NSImage* made = [[NSImage alloc] initWithSize:NSMakeSize(width, height)];
  [made addRepresentation:pixels];
  return made;
}

}  // namespace

bool set_dock_icon(const RgbaImage* picture) {
  @autoreleasepool {
    NSImage* icon = nil;  // nil brings back the application's own icon
    if (picture != nullptr) {
      icon = image(*picture);
      if (icon == nil) return false;
    }
    [[NSApplication sharedApplication] setApplicationIconImage:icon];
    return true;
  }
}

}  // namespace platform::mac
