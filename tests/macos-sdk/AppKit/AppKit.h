// Stand-in for Apple's AppKit framework: only what the launcher uses.
#pragma once

#import <Foundation/Foundation.h>

// A plain two-field struct, so NSMakeSize can aggregate-initialise it in the order width, height.
struct NSSize {
  CGFloat width;
  CGFloat height;
};
inline NSSize NSMakeSize(CGFloat w, CGFloat h) { return NSSize{w, h}; }

typedef NSString* NSColorSpaceName;
// Only declared here; any use needs a definition at link time.
extern "C" NSColorSpaceName _Nonnull const NSDeviceRGBColorSpace;

typedef NSUInteger NSBitmapFormat;
// Each flag is a distinct bit, so flags combine with bitwise OR into one NSBitmapFormat.
enum : NSBitmapFormat {
  NSBitmapFormatAlphaFirst = 1 << 0,
  NSBitmapFormatAlphaNonpremultiplied = 1 << 1,
  NSBitmapFormatFloatingPointSamples = 1 << 2,
};

// A plain integer; no named option values are declared here.
typedef NSUInteger NSWorkspaceIconCreationOptions;

// These empty base classes give NSBitmapImageRep, addRepresentation and the NSApplication
// declarations the base and parameter types they name.
@interface NSImageRep : NSObject
@end

@interface NSBitmapImageRep : NSImageRep
- (nullable instancetype)initWithBitmapDataPlanes:(unsigned char* _Nullable* _Nullable)planes
                                       pixelsWide:(NSInteger)width
                                       pixelsHigh:(NSInteger)height
                                    bitsPerSample:(NSInteger)bps
                                  samplesPerPixel:(NSInteger)spp
                                         hasAlpha:(BOOL)alpha
                                         isPlanar:(BOOL)isPlanar
                                   colorSpaceName:(nonnull NSColorSpaceName)colorSpaceName
                                     bitmapFormat:(NSBitmapFormat)bitmapFormat
                                      bytesPerRow:(NSInteger)rBytes
                                     bitsPerPixel:(NSInteger)pBits;
// Readonly and nullable: the pointer can be null and cannot be set through the property.
@property(readonly, nullable) unsigned char* bitmapData;
@end

@interface NSImage : NSObject
- (nonnull instancetype)initWithSize:(NSSize)size;
- (nullable instancetype)initWithData:(nonnull NSData*)data;
- (void)addRepresentation:(nonnull NSImageRep*)imageRep;
@end

@interface NSResponder : NSObject
@end

@interface NSView : NSResponder
@end

@interface NSApplication : NSResponder
@property(class, readonly, strong, nonnull) __kindof NSApplication* sharedApplication;
// Declared nullable, so the interface allows assigning nil.
@property(nullable, strong) NSImage* applicationIconImage;
- (BOOL)sendAction:(nonnull SEL)action to:(nullable id)target from:(nullable id)sender;
@end

extern "C" __kindof NSApplication* _Null_unspecified NSApp;

// setIcon takes a nullable image and reports success as a BOOL.
@interface NSWorkspace : NSObject
@property(class, readonly, strong, nonnull) NSWorkspace* sharedWorkspace;
- (BOOL)setIcon:(nullable NSImage*)image
        forFile:(nonnull NSString*)fullPath
        options:(NSWorkspaceIconCreationOptions)options;
@end
