// Bundled into one script for the import tests: imports files given as
// base64 through the editor's own import in the page, and answers what the
// library would receive, or the refusal.
import { createProject } from '../../frontend/document/project';
import { validateProject } from '../../frontend/document/validateProject';
import { addLibraryItems, importImageFile } from '../../frontend/selection/libraryImport';

export interface ImportOutcome {
  kind?: 'symbol' | 'bitmap';
  name?: string;
  width?: number;
  height?: number;
  /** The kinds of a symbol's shapes. */
  shapes?: string[];
  /** Distinct groups of a symbol's shapes. */
  groups?: number;
  /** A bitmap's data URL is a PNG. */
  png?: boolean;
  error?: string;
}

const bytesOf = (base64: string) => Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));

/** Imports one file as the Library would, and checks the document that receives it. */
export async function importFile(name: string, base64: string, type = ''): Promise<ImportOutcome> {
  try {
    const item = await importImageFile(new File([bytesOf(base64)], name, { type }));
    const document = createProject('Imports');
    addLibraryItems(document, [item], '');
    validateProject(document);
    if (item.kind === 'symbol') {
      const { symbol } = item;
      const groups = new Set(symbol.shapes.flatMap((shape) => shape.groups ?? []));
      return { kind: 'symbol', name: symbol.name, width: symbol.width, height: symbol.height, shapes: symbol.shapes.map((shape) => shape.kind), groups: groups.size };
    }
    const bitmap = item.asset.bitmap!;
    return { kind: 'bitmap', name: bitmap.name, width: bitmap.width, height: bitmap.height, png: bitmap.dataUrl!.startsWith('data:image/png;base64,') };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
}

/** A JPEG of seeded noise, as base64: small as a file, large once re-encoded as PNG. */
export async function noisyJpeg(width: number, height: number): Promise<string> {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d')!;
  const image = context.createImageData(width, height);
  let seed = 12345;
  for (let i = 0; i < image.data.length; i += 1) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    image.data[i] = i % 4 === 3 ? 255 : seed >>> 24;
  }
  context.putImageData(image, 0, 0);
  const blob = await new Promise<Blob>((resolve) => canvas.toBlob((made) => resolve(made!), 'image/jpeg', 0.5));
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

/** Whether the page offers a gzip decompression stream. */
export function hasDecompressionStream(): boolean {
  return typeof DecompressionStream === 'function';
}
