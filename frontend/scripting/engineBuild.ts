// The QuickJS build of the bounded engine. The page compiles it once and
// hands the compiled module to each engine worker, which then only has to
// instantiate it; a worker given none compiles the build itself. Inlined as a
// data address (as library builds do), the build is decoded here, since a
// page policy may forbid fetching such addresses.
import { newVariant, type QuickJSSyncVariant } from 'quickjs-emscripten-core';
import RELEASE_SYNC from '@jitl/quickjs-wasmfile-release-sync';
import quickJsBuild from '@jitl/quickjs-wasmfile-release-sync/wasm?url';

async function buildBytes(): Promise<ArrayBuffer> {
  if (!quickJsBuild.startsWith('data:')) {
    const response = await fetch(new URL(quickJsBuild, import.meta.url));
    if (!response.ok) throw new Error('The script engine could not start.');
    return response.arrayBuffer();
  }
  const text = atob(quickJsBuild.slice(quickJsBuild.indexOf(',') + 1));
  const bytes = new Uint8Array(text.length);
  for (let index = 0; index < text.length; index++) bytes[index] = text.charCodeAt(index);
  return bytes.buffer;
}

let compiled: Promise<WebAssembly.Module> | undefined;

/** The compiled engine build, compiled once per page. */
export function compiledEngine(): Promise<WebAssembly.Module> {
  compiled ??= buildBytes().then((bytes) => WebAssembly.compile(bytes));
  compiled.catch(() => (compiled = undefined));
  return compiled;
}

/** The QuickJS variant over a compiled module, or over the build itself. */
export async function engineVariant(module?: WebAssembly.Module): Promise<QuickJSSyncVariant> {
  // The loader never fetches its build here; naming it keeps the loader from resolving a build address, which a worker started from page text has none to resolve against.
  const locateFile = (name: string) => name;
  return newVariant(RELEASE_SYNC, module ? { wasmModule: module, locateFile } : { wasmBinary: await buildBytes(), locateFile });
}
