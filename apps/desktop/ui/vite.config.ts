import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// The built interface is four files that the desktop window embeds: the entry page, one script
// bundle, one style sheet and one chunk loaded on demand. Names carry a content hash so that the
// entry page and the files it names always change together. The build writes them where
// VELKORA_UI_DIST says (each CMake build folder names its own), else into apps/desktop/dist.
export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: process.env.VELKORA_UI_DIST ?? fileURLToPath(new URL('../dist', import.meta.url)),
    emptyOutDir: true,
    target: 'es2022',
    cssCodeSplit: false,
    // The preload helper would add link elements at run time; the window serves every file from
    // memory, so there is nothing to gain, and without it the page needs no polyfill either.
    modulePreload: false,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        // With one style sheet for the whole interface it is named after the entry, as the bundle is.
        assetFileNames: (asset) =>
          asset.name?.endsWith('.css') ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  server: { port: 1420, strictPort: true },
});
