// Stand-in for Apple's WebKit framework: only what the launcher uses.
#pragma once

#import <AppKit/AppKit.h>

@interface WKWebView : NSView
- (void)evaluateJavaScript:(nonnull NSString*)javaScriptString
         completionHandler:(void (^_Nullable)(_Nullable id result, NSError* _Nullable error))completionHandler;
@end
