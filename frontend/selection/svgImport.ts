// SVG import: an ".svg" or ".svgz" file read within its size limits,
// screened for document types (but the standard SVG 1.1 line), entities and
// stylesheets, parsed by the platform's XML parser and made into a static
// library symbol.
import { newId } from '../document/project';
import type { SymbolDefinition } from '../document/records';
import { svgArtwork, type SvgNode } from './svgArtwork';

export const SVG_FILE_TOO_LARGE = 'Choose an SVG file smaller than 4 MB.';
export const SVG_UNCOMPRESSED_TOO_LARGE = 'Uncompressed SVG exceeds 4 MB.';
export const INVALID_SVG = 'Choose a valid SVG document.';
const MAX_BYTES = 4_000_000;

/** An ".svg" or ".svgz" file (any case), or one typed "image/svg+xml". */
export function isSvgFile(file: Pick<File, 'name' | 'type'>): boolean {
  return /\.svgz?$/i.test(file.name) || file.type === 'image/svg+xml';
}

/** The symbol name: the file name without ".svg"/".svgz", trimmed and cut to 200 characters, or "SVG artwork". */
export function svgSymbolName(fileName: string): string {
  const name = fileName.replace(/\.svgz?$/i, '').trim().slice(0, 200).trim();
  return name === '' ? 'SVG artwork' : name;
}

/** Gunzips as a stream, stopping as soon as the output passes 4,000,000 bytes. */
async function gunzip(file: Blob): Promise<Uint8Array> {
  if (typeof DecompressionStream !== 'function') throw new Error('Compressed SVG files are not supported here.');
  const reader = file.stream().pipeThrough(new DecompressionStream('gzip')).getReader();
  const pieces: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > MAX_BYTES) throw new Error(SVG_UNCOMPRESSED_TOO_LARGE);
      pieces.push(value);
    }
  } catch (error) {
    if (error instanceof Error && error.message === SVG_UNCOMPRESSED_TOO_LARGE) throw error;
    throw new Error(INVALID_SVG);
  } finally {
    void reader.cancel().catch(() => undefined);
  }
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

/** The file's text, checked for size and decoded strictly as UTF-8. */
export async function readSvgText(file: File): Promise<string> {
  if (file.size < 1 || file.size > MAX_BYTES) throw new Error(SVG_FILE_TOO_LARGE);
  const bytes = /\.svgz$/i.test(file.name) ? await gunzip(file) : new Uint8Array(await file.arrayBuffer());
  if (bytes.length < 1) throw new Error(INVALID_SVG);
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    throw new Error(INVALID_SVG);
  }
}

/**
 * The standard SVG 1.1 document type line in the prolog (after an optional
 * byte order mark, XML declaration and comments). It declares no entity and
 * no parser here fetches its DTD, so the document reads the same without it.
 */
const SVG11_DOCTYPE = /^(\uFEFF?(?:\s*<\?xml\s[^<>]*\?>)?\s*(?:<!--(?:(?!-->)[\s\S])*-->\s*)*)<!DOCTYPE\s+svg\s+PUBLIC\s+"-\/\/W3C\/\/DTD SVG 1\.1\/\/EN"\s+"http:\/\/www\.w3\.org\/Graphics\/SVG\/1\.1\/DTD\/svg11\.dtd"\s*>/;

/**
 * The text screen run before parsing: nothing is ever expanded or fetched.
 * Answers the text to parse: the text itself, or without the standard SVG 1.1
 * document type line; any other document type, an entity or a stylesheet is refused.
 */
export function screenSvgText(text: string): string {
  const screened = text.replace(SVG11_DOCTYPE, '$1');
  if (/<!DOCTYPE|<!ENTITY|<\?xml-stylesheet/i.test(screened)) {
    throw new Error('SVG document types, entities and external stylesheets are unsupported.');
  }
  return screened;
}

/** Element depth beyond which no document can be editable artwork (groups nest at most 32 deep). */
const MAX_ELEMENT_DEPTH = 64;

/** An element of the platform's parser as the artwork walk reads it. */
export function svgNodeFromElement(element: Element, depth = 0): SvgNode {
  if (depth > MAX_ELEMENT_DEPTH) throw new Error('SVG groups exceed the document nesting limit.');
  return {
    namespaceURI: element.namespaceURI,
    localName: element.localName,
    // Names as one list and values by name: copying the attribute nodes
    // themselves costs time that grows with the square of their number.
    attributeNames: element.getAttributeNames(),
    attribute: (name) => element.getAttribute(name),
    children: Array.from(element.children, (child) => svgNodeFromElement(child, depth + 1)),
  };
}

/** Parses SVG text with the platform's XML parser; parser errors and foreign roots are refused. */
export function parseSvgDocument(text: string): Element {
  const parsed = new DOMParser().parseFromString(screenSvgText(text), 'image/svg+xml');
  const root = parsed.documentElement;
  const namespace = root?.namespaceURI ?? null;
  if (
    !root ||
    root.localName !== 'svg' ||
    (namespace !== 'http://www.w3.org/2000/svg' && namespace !== null) ||
    parsed.getElementsByTagName('parsererror').length > 0
  ) {
    throw new Error(INVALID_SVG);
  }
  if (parsed.getElementsByTagNameNS('*', 'style').length > 0) {
    throw new Error('SVG stylesheets are unsupported. Export the artwork with inline styles.');
  }
  return root;
}

/** A static symbol of editable artwork from SVG text. */
export function svgSymbolFromText(text: string, fileName: string): SymbolDefinition {
  const artwork = svgArtwork(svgNodeFromElement(parseSvgDocument(text)));
  return { id: newId(), name: svgSymbolName(fileName), width: artwork.width, height: artwork.height, shapes: artwork.shapes };
}

/** A static symbol of editable artwork from an ".svg" or ".svgz" file. */
export async function importSvgFile(file: File): Promise<SymbolDefinition> {
  return svgSymbolFromText(await readSvgText(file), file.name);
}
