import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The pages live in public/; everything they load is bundled under /assets/.
export default defineConfig({
  root: here('./public'),
  base: './',
  publicDir: here('./public/static'),
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: here('./dist'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 8192,
    rollupOptions: {
      input: {
        index: here('./public/index.html'),
        docs: here('./public/docs/index.html'),
        scripting: here('./public/docs/scripting.html'),
      },
    },
  },
  server: { fs: { allow: [here('.')] } },
  test: {
    root: here('.'),
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**'],
    environment: 'node',
  },
} as never);
