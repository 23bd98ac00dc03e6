import { build, defineConfig, type Plugin } from 'vite';
import { fileURLToPath } from 'node:url';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

const PLAYER_MODULE = 'virtual:tavrin-player-source';

/** The player of exported pages as one classic script, built from the front end's own modules. */
async function bundlePlayer(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    root: here('.'),
    build: { write: false, minify: true, lib: { entry: here('./export/playerMain.ts'), formats: ['iife'], name: 'tavrinPlayer' } },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as { output: { type: string; code?: string }[] }[];
  const chunks = outputs.flatMap((output) => output.output.filter((item) => item.type === 'chunk'));
  if (chunks.length !== 1 || chunks[0].code === undefined) throw new Error('The player must bundle into one script.');
  return chunks[0].code;
}

/**
 * Exposes the player's script text as the default export of
 * "virtual:tavrin-player-source", so that an exported page can carry the very
 * drawing code the stage runs; the same in builds, the dev server and tests.
 */
function playerSource(): Plugin {
  let source: Promise<string> | undefined;
  return {
    name: 'tavrin-player-source',
    resolveId: (id) => (id === PLAYER_MODULE ? `\0${PLAYER_MODULE}` : null),
    async load(id) {
      if (id !== `\0${PLAYER_MODULE}`) return null;
      source ??= bundlePlayer();
      return `export default ${JSON.stringify(await source)};`;
    },
  };
}

// The pages live in public/; everything they load is bundled under /assets/.
export default defineConfig({
  root: here('./public'),
  base: './',
  publicDir: here('./public/static'),
  plugins: [playerSource()],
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
    // Geometry and motion cases of real size take seconds on a loaded two-core machine.
    testTimeout: 30_000,
  },
} as never);
