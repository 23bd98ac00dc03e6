// Maps a place in a compiled frame body back to the saved source through the
// compiler's source map, so a failure can name the line a user wrote. The
// map comes from our own compile worker, but it is read as untrusted text:
// every limit below ends the lookup with no location rather than a failure.
import type { DebugSourceSpan } from './frameRecords';

const MAP_TEXT_LIMIT = 4_194_304;
const SEGMENT_LIMIT = 100_000;
const GROUP_BITS = 30;
const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const DIGITS = new Map([...BASE64].map((char, index) => [char, index]));
const LINE_BREAK = /\r\n|[\r\n\u2028\u2029]/g;

export interface SourcePosition {
  line: number;
  column: number;
}

/** The offsets at which the lines of a text start (CR LF, CR, LF, U+2028 and U+2029 end a line). */
function lineStarts(text: string): number[] {
  const starts = [0];
  for (const match of text.matchAll(LINE_BREAK)) starts.push(match.index + match[0].length);
  return starts;
}

/** The length of a line without its break. */
function lineLength(text: string, starts: number[], line: number): number {
  const end = line + 1 < starts.length ? starts[line + 1] : text.length;
  return text.slice(starts[line], end).replace(/(\r\n|[\r\n\u2028\u2029])$/, '').length;
}

/** The values of one segment, or undefined when a group is malformed or too wide. */
function decodeSegment(text: string): number[] | undefined {
  const values: number[] = [];
  let value = 0;
  let shift = 0;
  for (const char of text) {
    const digit = DIGITS.get(char);
    if (digit === undefined || shift >= GROUP_BITS) return undefined;
    value += (digit & 31) * 2 ** shift;
    shift += 5;
    if (digit & 32) continue;
    values.push(value % 2 === 1 ? -Math.floor(value / 2) : value / 2);
    value = 0;
    shift = 0;
  }
  return shift === 0 ? values : undefined;
}

interface ReadMap {
  content: string;
  mappings: string;
}

function readMap(mapText: unknown): ReadMap | undefined {
  if (typeof mapText !== 'string' || mapText.length > MAP_TEXT_LIMIT) return undefined;
  let map: unknown;
  try {
    map = JSON.parse(mapText);
  } catch {
    return undefined;
  }
  if (typeof map !== 'object' || map === null || Array.isArray(map)) return undefined;
  const { version, sources, mappings, sourcesContent } = map as Record<string, unknown>;
  if (version !== 3 || !Array.isArray(sources) || sources.length !== 1 || sources[0] !== 'frame.ts' || typeof mappings !== 'string') return undefined;
  if (!Array.isArray(sourcesContent) || sourcesContent.length !== 1 || typeof sourcesContent[0] !== 'string') return undefined;
  return { content: sourcesContent[0], mappings };
}

/**
 * The zero-based source line and column that the map gives for a one-based
 * generated line and column, with the map's source text; undefined when the
 * map is unusable or places nothing there.
 */
export function mappedSourcePosition(mapText: unknown, line: number, column: number): { line: number; column: number; content: string } | undefined {
  if (!Number.isSafeInteger(line) || line < 1 || !Number.isSafeInteger(column) || column < 1) return undefined;
  const map = readMap(mapText);
  if (!map) return undefined;
  const starts = lineStarts(map.content);
  const lines = map.mappings.split(';');
  if (lines.length < line) return undefined;
  let segments = 0;
  let sourceLine = 0;
  let sourceColumn = 0;
  let found: { line: number; column: number } | undefined;
  for (let index = 0; index < line; index++) {
    let generatedColumn = 0;
    for (const text of lines[index].split(',')) {
      if (text === '') continue;
      if (++segments > SEGMENT_LIMIT) return undefined;
      const fields = decodeSegment(text);
      if (!fields || ![1, 4, 5].includes(fields.length)) return undefined;
      generatedColumn += fields[0];
      if (fields.length > 1) {
        if (fields[1] !== 0) return undefined;
        sourceLine += fields[2];
        sourceColumn += fields[3];
        if (sourceLine < 0 || sourceLine >= starts.length || sourceColumn < 0 || sourceColumn > lineLength(map.content, starts, sourceLine)) return undefined;
      }
      if (index !== line - 1 || generatedColumn > column - 1) continue;
      found = fields.length === 1 ? undefined : { line: sourceLine, column: sourceColumn };
    }
  }
  return found && { ...found, content: map.content };
}

/** The one-based line and column of an offset in a text. */
export function positionAt(text: string, offset: number): SourcePosition {
  const starts = lineStarts(text);
  let line = 0;
  while (line + 1 < starts.length && starts[line + 1] <= offset) line++;
  return { line: line + 1, column: offset - starts[line] + 1 };
}

/**
 * The one-based place in the saved body for a one-based place in the compiled
 * body. Without spans the map's source is the wrapped body, whose first
 * `lineOffset` lines are the wrapper's; with spans (a stepping compile) the
 * map's source is the rewritten text, whose copied stretches the spans tie to
 * the saved body.
 */
export function sourceLocation(
  mapText: unknown,
  generated: SourcePosition,
  mapping: { lineOffset: number } | { spans: readonly DebugSourceSpan[]; source: string },
): SourcePosition | undefined {
  const position = mappedSourcePosition(mapText, generated.line, generated.column);
  if (!position) return undefined;
  if ('lineOffset' in mapping) return position.line < mapping.lineOffset ? undefined : { line: position.line + 1 - mapping.lineOffset, column: position.column + 1 };
  const offset = lineStarts(position.content)[position.line] + position.column;
  const span = mapping.spans.find(([start, , length]) => offset >= start && offset < start + length);
  if (!span) return undefined;
  const [start, body, length] = span;
  if (position.content.slice(start, start + length) !== mapping.source.slice(body, body + length)) return undefined;
  return positionAt(mapping.source, body + offset - start);
}

/** The text a failure message gets for a mapped place. */
export const advisorySuffix = (location: SourcePosition): string => ` (source line ${location.line}, column ${location.column}; advisory)`;
