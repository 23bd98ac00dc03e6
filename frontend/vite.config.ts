import { build, defineConfig, type Plugin } from 'vite';
import { readFileSync } from 'node:fs';
import { relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { frontendFiles } from './base/frontendSourceFiles';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

/** The page scripts built from the front end's own modules, by the name they are imported under. */
const PAGE_SCRIPTS: Record<string, { entry: string; name: string }> = {
  'virtual:tavrin-player-source': { entry: './export/playerMain.ts', name: 'tavrinPlayer' },
  'virtual:tavrin-script-artwork-source': { entry: './scripting/scriptArtworkMain.ts', name: 'tavrinScriptArtwork' },
};

/** One classic script bundled from a front-end module and what it imports. */
async function bundleClassicScript(entry: string, name: string, plugins: Plugin[] = []): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    root: here('.'),
    plugins,
    build: { write: false, minify: true, lib: { entry: here(entry), formats: ['iife'], name } },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as { output: { type: string; code?: string }[] }[];
  const chunks = outputs.flatMap((output) => output.output.filter((item) => item.type === 'chunk'));
  if (chunks.length !== 1 || chunks[0].code === undefined) throw new Error(`${entry} must bundle into one script.`);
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
      if (!sources.has(name)) sources.set(name, bundleClassicScript(script.entry, script.name));
      return `export default ${JSON.stringify(await sources.get(name))};`;
    },
  };
}

const STANDALONE_MODULE = 'virtual:tavrin-standalone-script';

/** The standalone runtime brings its own engine workers: the page's engine module is left out of its bundle. */
function pageSuppliedEngine(): Plugin {
  return {
    name: 'tavrin-page-supplied-engine',
    enforce: 'pre',
    resolveId: (source, importer) => (source === './engineWorkers' && importer?.startsWith(here('./scripting/')) ? here('./scripting/pageEngineWorkers.ts') : null),
  };
}

/**
 * A classic script has no module address: its modules' `import.meta.url` is
 * the address of the page or worker running it. Rewritten before the asset
 * step, the QuickJS loader's default build address is no longer inlined a
 * second time (the engine is always handed its build).
 */
function classicScriptAddress(): Plugin {
  return {
    name: 'tavrin-classic-script-address',
    enforce: 'pre',
    transform: (code) => (code.includes('import.meta.url') ? code.replaceAll('import.meta.url', 'globalThis.location.href') : null),
  };
}

/** The two served files of interactive pages: the standalone runtime and the engine worker (with its QuickJS build inside). */
const STANDALONE_FILES = [
  { key: 'runtime', file: 'standalone-script-runtime.js', bundle: () => bundleClassicScript('./scripting/standaloneRuntimeMain.ts', 'tavrinStandaloneScript', [pageSuppliedEngine(), classicScriptAddress()]) },
  { key: 'worker', file: 'quickjs-frame-worker.js', bundle: () => bundleClassicScript('./scripting/boundedEngineWorker.ts', 'tavrinBoundedEngine', [classicScriptAddress()]) },
] as const;

/**
 * Builds the standalone runtime and the engine worker as classic scripts,
 * each its own file beside the editor's assets (served by the dev server at
 * "/@tavrin/<file>"), and exposes their addresses as the exports `runtime`
 * and `worker` of "virtual:tavrin-standalone-script".
 */
function standaloneScripts(): Plugin {
  const texts = new Map<string, Promise<string>>();
  const text = (entry: (typeof STANDALONE_FILES)[number]) => {
    if (!texts.has(entry.file)) texts.set(entry.file, entry.bundle());
    return texts.get(entry.file)!;
  };
  let serving = false;
  return {
    name: 'tavrin-standalone-script',
    configResolved(config) {
      serving = config.command === 'serve';
    },
    configureServer(server) {
      server.middlewares.use(async (request, response, next) => {
        const entry = STANDALONE_FILES.find((candidate) => request.url === `/@tavrin/${candidate.file}`);
        if (!entry) return next();
        try {
          const body = await text(entry);
          response.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' });
          response.end(body);
        } catch (error) {
          next(error);
        }
      });
    },
    resolveId: (id) => (id === STANDALONE_MODULE ? `\0${STANDALONE_MODULE}` : null),
    async load(id) {
      if (id !== `\0${STANDALONE_MODULE}`) return null;
      const lines: string[] = [];
      for (const entry of STANDALONE_FILES) {
        if (serving) {
          lines.push(`export const ${entry.key} = new URL(${JSON.stringify(`/@tavrin/${entry.file}`)}, globalThis.location?.href ?? 'http://localhost/').href;`);
          continue;
        }
        const reference = this.emitFile({ type: 'asset', name: entry.file, source: await text(entry) });
        lines.push(`export const ${entry.key} = import.meta.ROLLUP_FILE_URL_${reference};`);
      }
      return lines.join('\n');
    },
  };
}

// How the editor's code is cut into files. Everything the editor's first
// screen imports statically (the closure of shell/startEditor.tsx) goes into
// one chunk per import layer, so that the browser fetches and parses the
// layers side by side instead of one file on one thread; code that loads
// lazily (dialogs, the symbol workspace, the code editor, the GPU stage) keeps
// its own chunks. Modules the page's entry also imports, at once or lazily
// (the startup screen's parts, the floating script editor), stay where the
// bundler puts them, so those load no more than they did. The built index.html names the editor's files and their sizes in
// the meta element shell/editorCode.ts reads, for the startup screen's
// progress bar.
const EDITOR_CODE_META = 'tavrin-editor-code';

interface ModuleGraph {
  getModuleInfo(id: string): { importedIds: readonly string[]; dynamicallyImportedIds: readonly string[] } | null;
}

interface BuiltChunk {
  type: 'chunk';
  fileName: string;
  facadeModuleId: string | null;
  imports: string[];
  dynamicImports: string[];
  code: string;
}

/** Every name reachable from root through next, root included. */
function closure(root: string, next: (name: string) => readonly string[]): Set<string> {
  const seen = new Set<string>([root]);
  const pending = [root];
  while (pending.length > 0) {
    for (const id of next(pending.pop()!)) {
      if (!seen.has(id)) {
        seen.add(id);
        pending.push(id);
      }
    }
  }
  return seen;
}

/** The layer a module belongs to: its top folder under the front end, or the libraries. */
function layerOf(id: string, frontend: string): string | null {
  if (id.includes('/node_modules/')) return 'libraries';
  // The player's script text, carried by exported pages: a string as large as a layer.
  if (id.startsWith('\0virtual:')) return 'player';
  if (!id.startsWith(frontend)) return null;
  const folder = id.slice(frontend.length).split('/')[0];
  return folder.includes('.') ? null : folder;
}

/**
 * The chunk name for module id: "editor-<layer>" when only the editor's first
 * screen imports it statically, otherwise null (the bundler decides). What
 * the page's entry imports, statically or lazily (the startup screen's own
 * parts, the floating script editor), is left to the bundler.
 */
function editorChunkNamer(frontend: string, editorEntry: string, pageEntry: string) {
  let cached: { key: object; editor: Set<string>; others: Set<string> } | null = null;
  return (id: string, graph: ModuleGraph): string | null => {
    const key = graph.getModuleInfo(editorEntry);
    if (!key) return null;
    const staticClosure = (entry: string) => closure(entry, (module) => graph.getModuleInfo(module)?.importedIds ?? []);
    if (cached?.key !== key) {
      const page = staticClosure(pageEntry);
      const others = new Set<string>(page);
      for (const module of page) {
        for (const lazy of graph.getModuleInfo(module)?.dynamicallyImportedIds ?? []) {
          if (lazy !== editorEntry) for (const reached of staticClosure(lazy)) others.add(reached);
        }
      }
      cached = { key, editor: staticClosure(editorEntry), others };
    }
    if (id === editorEntry || !cached.editor.has(id) || cached.others.has(id)) return null;
    const layer = layerOf(id, frontend);
    return layer === null ? null : `editor-${layer}`;
  };
}

/**
 * Writes into index.html a meta element listing the script files only the
 * editor's first screen loads (not the page's entry nor what the entry loads
 * lazily for the startup screen or the floating script editor), each with its
 * size in bytes.
 */
function editorCodeList(editorEntry: string): Plugin {
  return {
    name: 'tavrin-editor-code-list',
    transformIndexHtml: {
      order: 'post',
      handler(html, context) {
        const bundle = context.bundle as Record<string, BuiltChunk | { type: 'asset' }> | undefined;
        const page = context.chunk as BuiltChunk | undefined;
        if (!bundle || !page || !context.filename.endsWith('/public/index.html')) return html;
        const chunks = Object.values(bundle).filter((item): item is BuiltChunk => item.type === 'chunk');
        const editor = chunks.find((chunk) => chunk.facadeModuleId === editorEntry);
        if (!editor) throw new Error('The build has no chunk for the editor.');
        const byFile = new Map(chunks.map((chunk) => [chunk.fileName, chunk]));
        const staticClosure = (root: BuiltChunk) => closure(root.fileName, (file) => byFile.get(file)?.imports ?? []);
        // What the page loads without the editor: its entry and the parts it loads lazily itself.
        const loaded = staticClosure(page);
        for (const file of page.dynamicImports) {
          const chunk = byFile.get(file);
          if (chunk && chunk !== editor) for (const reached of staticClosure(chunk)) loaded.add(reached);
        }
        const files = [...staticClosure(editor)].filter((file) => !loaded.has(file)).sort();
        const content = files.map((file) => `${file} ${Buffer.byteLength(byFile.get(file)!.code)}`).join(' ');
        return {
          html,
          tags: [{ tag: 'meta', attrs: { name: EDITOR_CODE_META, content }, injectTo: 'head' }],
        };
      },
    },
  };
}

const EDITOR_ENTRY = here('./shell/startEditor.tsx');
const PAGE_ENTRY = here('./shell/index.ts');

const TEST_FILES = ['**/*.test.ts', '**/*.test.tsx'];
const TEST_EXCLUDED = ['node_modules/**', 'dist/**'];

/** The test files that replace modules or globals (`vi.mock`, `vi.stubGlobal` and their kin), by their path under the front end. */
function testFilesReplacingModules(): string[] {
  const replaces = /\bvi\.(mock|doMock|unmock|hoisted|resetModules|stubGlobal|stubEnv)\(/;
  return frontendFiles(here('.'), (name) => /\.test\.tsx?$/.test(name))
    .filter((path) => replaces.test(readFileSync(path, 'utf8')))
    .map((path) => relative(here('.'), path).split('\\').join('/'));
}
// Read only when Vitest loads this configuration: builds and servers need no test list.
const OWN_MODULE_FILES = process.env.VITEST ? testFilesReplacingModules() : [];

// The pages live in public/; everything they load is bundled under /assets/.
export default defineConfig({
  root: here('./public'),
  base: './',
  publicDir: here('./public/static'),
  plugins: [playerSource(), standaloneScripts(), editorCodeList(EDITOR_ENTRY)],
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
      output: {
        codeSplitting: { includeDependenciesRecursively: false, groups: [{ name: editorChunkNamer(here('./'), EDITOR_ENTRY, PAGE_ENTRY) }] },
      },
    },
  },
  server: { fs: { allow: [here('.')] } },
  test: {
    root: here('.'),
    environment: 'node',
    // Geometry and motion cases of real size take seconds on a loaded two-core machine.
    testTimeout: 30_000,
    // Most test files share their worker's modules: loading the editor's
    // modules (the TypeScript compiler among them) anew for every file took
    // about three quarters of the suite's time. A file that replaces modules
    // or globals for its tests gets modules of its own, so its stand-ins
    // reach no other file.
    projects: [
      { extends: true, test: { name: 'own modules', include: OWN_MODULE_FILES, isolate: true } },
      { extends: true, test: { name: 'shared modules', include: TEST_FILES, exclude: [...TEST_EXCLUDED, ...OWN_MODULE_FILES], isolate: false } },
    ],
  },
} as never);
