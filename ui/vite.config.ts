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
    target: "es2022",
  },
  server: { port: 1420, strictPort: true },
});
