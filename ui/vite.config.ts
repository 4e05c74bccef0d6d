import { defineConfig } from "vite";

// One page, one script, one style sheet and the font: nothing inlined (the
// page's policy allows only its own origin) and nothing else emitted.
export default defineConfig({
  publicDir: false,
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    cssCodeSplit: false,
    // The oldest system web view the launcher runs in: macOS 11's WebKit (Safari 14).
    target: "safari14",
  },
  server: { port: 1420, strictPort: true },
});
