import { build, defineConfig, type Plugin } from 'vite';
import { fileURLToPath } from 'node:url';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

/** The page scripts built from the front end's own modules, by the name they are imported under. */
const PAGE_SCRIPTS: Record<string, { entry: string; name: string }> = {
  'virtual:tavrin-player-source': { entry: './export/playerMain.ts', name: 'tavrinPlayer' },
  'virtual:tavrin-script-artwork-source': { entry: './export/scriptArtworkMain.ts', name: 'tavrinScriptArtwork' },
};

/** A page script as one classic script. */
async function bundlePlayer(entry: string, name: string): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    root: here('.'),
    build: { write: false, minify: true, lib: { entry: here(entry), formats: ['iife'], name } },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as { output: { type: string; code?: string }[] }[];
  const chunks = outputs.flatMap((output) => output.output.filter((item) => item.type === 'chunk'));
  if (chunks.length !== 1 || chunks[0].code === undefined) throw new Error('The player must bundle into one script.');
  return chunks[0].code;
}

/**
 * Exposes each page script's text as the default export of its virtual
 * module ("virtual:tavrin-player-source" for the player), so that an exported
 * page can carry the very drawing code the stage runs; the same in builds,
 * workers, the dev server and tests.
 */
function playerSource(): Plugin {
  const sources = new Map<string, Promise<string>>();
  return {
    name: 'tavrin-player-source',
    resolveId: (id) => (id in PAGE_SCRIPTS ? `\0${id}` : null),
    async load(id) {
      const name = id.startsWith('\0') ? id.slice(1) : '';
      const script = PAGE_SCRIPTS[name];
      if (!script) return null;
      if (!sources.has(name)) sources.set(name, bundlePlayer(script.entry, script.name));
      return `export default ${JSON.stringify(await sources.get(name))};`;
    },
  };
}

// The pages live in public/; everything they load is bundled under /assets/.
export default defineConfig({
  root: here('./public'),
  base: './',
  publicDir: here('./public/static'),
  plugins: [playerSource()],
  worker: { format: 'es', plugins: () => [playerSource()] },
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
