// Stand-in for Apple's Foundation framework: only what the launcher uses.
#pragma once

#ifndef __OBJC__
#error "Foundation stand-in: compile as Objective-C++"
#endif

// On 64-bit targets, where long is 64 bits wide, NSInteger and NSUInteger are as wide as a
// pointer.
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double CGFloat;
typedef bool BOOL;  // arm64
// YES and NO expand to Clang's Objective-C boolean literal keywords rather than to plain integers.
#define YES __objc_yes
#define NO __objc_no
// Defined as nullptr, nil converts to any object or C pointer type in Objective-C++.
#define nil nullptr

// The enum takes NSStringEncoding as its underlying type, so NSUTF8StringEncoding passes to
// initWithBytes:length:encoding: with no conversion.
typedef NSUInteger NSStringEncoding;
enum : NSStringEncoding { NSUTF8StringEncoding = 4 };

@protocol NSObject
- (BOOL)respondsToSelector:(SEL)aSelector;
@end

__attribute__((objc_root_class))
@interface NSObject <NSObject>
+ (instancetype)alloc;
- (instancetype)init;
@end

@interface NSString : NSObject
+ (nullable instancetype)stringWithUTF8String:(const char* _Nonnull)nullTerminatedCString;
- (nullable instancetype)initWithBytes:(const void* _Nonnull)bytes
                                length:(NSUInteger)len
                              encoding:(NSStringEncoding)encoding;
@end

@interface NSData : NSObject
+ (nonnull instancetype)dataWithBytes:(const void* _Nullable)bytes length:(NSUInteger)length;
@end

@interface NSError : NSObject
@end
