// Glyph outlines of an embedded TrueType face, as closed contours of cubic
// Bezier nodes in font units: the character maps, the simple glyphs of
// "glyf", and the refusal of every glyph whose drawing depends on shaping the
// outlines cannot reproduce (default substitutions, positioning beyond
// horizontal pair kerning, marks under mark-ignoring kerning, composites).
// Every walk of a layout table is bounded by a budget of half its length.
import { validateTrueTypeFont, type TrueTypeTables } from '../document/embeddedFont';

export interface GlyphPoint {
  x: number;
  y: number;
}

export interface GlyphNode extends GlyphPoint {
  in?: GlyphPoint;
  out?: GlyphPoint;
}

export interface GlyphRing {
  nodes: GlyphNode[];
  winding: 1 | -1;
}

export interface OutlineGlyph {
  rings: GlyphRing[];
  advance: number;
}

export interface OutlineFace {
  units: number;
  glyph(code: number): OutlineGlyph;
}

/** One table of the face: bounded big-endian reads, each failing with the table's own sentence past its end. */
export interface LayoutTable {
  bytes: Uint8Array;
  start: number;
  length: number;
}

const fail = (message: string): never => {
  throw new Error(message);
};

function reader(table: LayoutTable, message: string) {
  const view = new DataView(table.bytes.buffer, table.bytes.byteOffset, table.bytes.byteLength);
  const check = (at: number, size: number): number => {
    if (!Number.isInteger(at) || at < 0 || at + size > table.length) fail(message);
    return table.start + at;
  };
  return {
    u8: (at: number) => view.getUint8(check(at, 1)),
    u16: (at: number) => view.getUint16(check(at, 2)),
    s16: (at: number) => view.getInt16(check(at, 2)),
    u32: (at: number) => view.getUint32(check(at, 4)),
    tag: (at: number) => String.fromCharCode(...table.bytes.subarray(check(at, 4), table.start + at + 4)),
  };
}

const SHAPING_TABLES = ['morx', 'mort', 'kerx', 'trak', 'fvar', 'gvar', 'COLR', 'SVG ', 'CBDT', 'EBDT', 'sbix'];
const OPTIONAL_FEATURES = new Set([
  'afrc', 'c2sc', 'cswh', 'dlig', 'dnom', 'frac', 'hist', 'hlig', 'lnum', 'numr', 'onum', 'ordn', 'ornm', 'pnum', 'salt', 'sinf', 'smcp',
  ...Array.from({ length: 20 }, (_, i) => `ss${String(i + 1).padStart(2, '0')}`),
  'subs', 'sups', 'swsh', 'titl', 'tnum', 'unic',
]);
const LAYOUT_DATA = 'Invalid TrueType layout lookup.';

/** The lookup indexes reached from the default features of the Latin and default scripts. */
export function defaultFeatureLookups(table: LayoutTable): Set<number> {
  const read = reader(table, LAYOUT_DATA);
  const budget = Math.floor(table.length / 2);
  const scriptList = read.u16(4);
  const featureList = read.u16(6);
  const scripts = new Set<number>();
  for (let i = 0, count = read.u16(scriptList); i < count; i += 1) {
    const record = scriptList + 2 + 6 * i;
    const tag = read.tag(record);
    if (tag === 'latn' || tag === 'DFLT' || tag === 'dflt') scripts.add(scriptList + read.u16(record + 4));
  }
  const languages: number[] = [];
  let work = 0;
  for (const script of scripts) {
    const defaultLanguage = read.u16(script);
    const count = read.u16(script + 2);
    work += count + 1;
    if (work > budget) fail('TrueType script records exceed their work budget.');
    if (defaultLanguage !== 0) languages.push(script + defaultLanguage);
    for (let i = 0; i < count; i += 1) languages.push(script + read.u16(script + 4 + 6 * i + 4));
  }
  const features = new Map<number, boolean>();
  work = 0;
  for (const language of languages) {
    const required = read.u16(language + 2);
    const count = read.u16(language + 4);
    work += count + 1;
    if (work > budget) fail('TrueType language records exceed their work budget.');
    if (required !== 0xffff) features.set(required, true);
    for (let i = 0; i < count; i += 1) {
      const index = read.u16(language + 6 + 2 * i);
      if (!features.has(index)) features.set(index, false);
    }
  }
  const featureCount = read.u16(featureList);
  const lookups = new Set<number>();
  work = 0;
  for (const [index, required] of features) {
    if (index >= featureCount) fail('Invalid TrueType layout feature.');
    const record = featureList + 2 + 6 * index;
    if (!required && OPTIONAL_FEATURES.has(read.tag(record))) continue;
    const feature = featureList + read.u16(record + 4);
    const count = read.u16(feature + 2);
    work += count + 1;
    if (work > budget) fail('TrueType feature records exceed their work budget.');
    for (let i = 0; i < count; i += 1) lookups.add(read.u16(feature + 4 + 2 * i));
  }
  return lookups;
}

/** Visits every subtable of the default lookups with its lookup type and flag, extension subtables resolved. */
function walkLookups(table: LayoutTable, extensionType: number, visit: (type: number, flag: number, at: number) => void): void {
  const read = reader(table, LAYOUT_DATA);
  const major = read.u16(0);
  const minor = read.u16(2);
  if (major !== 1 || (minor !== 0 && minor !== 1)) fail('Unsupported TrueType layout table version.');
  const lookups = [...defaultFeatureLookups(table)].sort((a, b) => a - b);
  const lookupList = read.u16(8);
  const lookupCount = read.u16(lookupList);
  let budget = Math.floor(table.length / 2);
  for (const index of lookups) {
    if (index >= lookupCount) fail('Invalid TrueType layout lookup.');
    const lookup = lookupList + read.u16(lookupList + 2 + 2 * index);
    const type = read.u16(lookup);
    const flag = read.u16(lookup + 2);
    const count = read.u16(lookup + 4);
    budget -= count + 1;
    if (budget < 0) fail('TrueType layout table exceeds its lookup work budget.');
    for (let i = 0; i < count; i += 1) {
      const subtable = lookup + read.u16(lookup + 6 + 2 * i);
      if (type === extensionType) {
        if (read.u16(subtable) !== 1) fail('Invalid TrueType extension lookup.');
        visit(read.u16(subtable + 2), flag, subtable + read.u32(subtable + 4));
      } else {
        visit(type, flag, subtable);
      }
    }
  }
}

/** The first input coverage of a contextual (chained or not) subtable. */
function contextualCoverage(read: ReturnType<typeof reader>, at: number, chained: boolean): number {
  const format = read.u16(at);
  if (format === 1 || format === 2) return at + read.u16(at + 2);
  if (format !== 3) return fail('Invalid TrueType contextual lookup.');
  if (!chained) {
    if (read.u16(at + 2) === 0) fail('Empty TrueType contextual input.');
    return at + read.u16(at + 6);
  }
  const backtrack = read.u16(at + 2);
  const input = at + 4 + 2 * backtrack;
  if (read.u16(input) === 0) fail('Empty TrueType contextual input.');
  return at + read.u16(input + 2);
}

function substitutionCoverage(table: LayoutTable): number[] {
  const read = reader(table, LAYOUT_DATA);
  const offsets: number[] = [];
  walkLookups(table, 7, (type, _flag, at) => {
    const format = read.u16(at);
    if (type === 5 || type === 6) offsets.push(contextualCoverage(read, at, type === 6));
    else if ((type === 1 && (format === 1 || format === 2)) || type === 2 || type === 3 || type === 4 || (type === 8 && format === 1)) {
      offsets.push(at + read.u16(at + 2));
    } else {
      fail('Invalid TrueType substitution subtable.');
    }
  });
  return offsets;
}

function positioningCoverage(table: LayoutTable): { offsets: number[]; ignoresMarks: boolean } {
  const read = reader(table, LAYOUT_DATA);
  const offsets: number[] = [];
  let ignoresMarks = false;
  walkLookups(table, 9, (type, flag, at) => {
    const format = read.u16(at);
    if (type === 7 || type === 8) {
      offsets.push(contextualCoverage(read, at, type === 8));
      return;
    }
    if (type === 2 && (format === 1 || format === 2) && (flag === 0 || flag === 8) && (read.u16(at + 4) & ~4) === 0 && read.u16(at + 6) === 0) {
      if (flag === 8) ignoresMarks = true;
      return;
    }
    if ((type >= 1 && type <= 6 && format === 1) || ((type === 1 || type === 2) && format === 2)) offsets.push(at + read.u16(at + 2));
    else fail('Invalid TrueType positioning subtable.');
  });
  return { offsets, ignoresMarks };
}

/** The glyphs the coverage tables at the given offsets cover, or nothing when there are none. */
export function coverageBitmap(table: LayoutTable, offsets: readonly number[]): Uint8Array | undefined {
  if (offsets.length === 0) return undefined;
  const read = reader(table, 'Invalid TrueType glyph coverage.');
  const budget = Math.floor(table.length / 2);
  const counters = new Int32Array(65_537);
  let work = 0;
  for (const at of new Set(offsets)) {
    const format = read.u16(at);
    const count = read.u16(at + 2);
    const size = format === 1 ? 2 : format === 2 ? 6 : fail('Invalid TrueType glyph coverage.');
    if (at + 4 + size * count > table.length) fail('Invalid TrueType glyph coverage.');
    work += count + 1;
    if (work > budget) fail('TrueType glyph coverage exceeds its work budget.');
    let previousEnd = -1;
    for (let i = 0; i < count; i += 1) {
      const first = read.u16(at + 4 + size * i);
      const last = format === 1 ? first : read.u16(at + 4 + size * i + 2);
      if (first <= previousEnd || last < first) fail('Invalid TrueType coverage order.');
      counters[first] += 1;
      counters[last + 1] -= 1;
      previousEnd = last;
    }
  }
  const bitmap = new Uint8Array(65_536);
  for (let glyph = 0, sum = 0; glyph < 65_536; glyph += 1) {
    sum += counters[glyph];
    bitmap[glyph] = sum > 0 ? 1 : 0;
  }
  return bitmap;
}

/** The GDEF class of a glyph. */
function glyphClass(table: LayoutTable, glyph: number): number {
  const read = reader(table, 'Invalid TrueType glyph class definition.');
  const offset = read.u16(4);
  if (offset === 0) return 0;
  const format = read.u16(offset);
  if (format === 1) {
    const first = read.u16(offset + 2);
    const count = read.u16(offset + 4);
    return glyph >= first && glyph < first + count ? read.u16(offset + 6 + 2 * (glyph - first)) : 0;
  }
  if (format !== 2) return fail('Invalid TrueType glyph class definition.');
  const count = read.u16(offset + 2);
  if (offset + 4 + 6 * count > table.length) fail('Invalid TrueType glyph class range.');
  let low = 0;
  let high = count - 1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    const range = offset + 4 + 6 * mid;
    if (glyph < read.u16(range)) high = mid - 1;
    else if (glyph > read.u16(range + 2)) low = mid + 1;
    else return read.u16(range + 4);
  }
  return 0;
}

function checkLegacyKerning(table: LayoutTable): void {
  const read = reader(table, 'Unsupported legacy font kerning.');
  if (read.u16(0) !== 0) fail('Unsupported legacy font kerning.');
  let at = 4;
  for (let i = 0, count = read.u16(2); i < count; i += 1) {
    const version = read.u16(at);
    const length = read.u16(at + 2);
    const coverage = read.u16(at + 4);
    if (version !== 0 || length < 14 || at + length > table.length || (coverage !== 1 && coverage !== 9)) fail('Unsupported legacy font kerning.');
    at += length;
  }
}

type CharacterMap = (code: number) => number;

function characterMap(table: LayoutTable, at: number, format: number, length: number): CharacterMap {
  const message = 'Invalid TrueType character map.';
  const sub = reader({ bytes: table.bytes, start: table.start + at, length }, message);
  if (format === 12) {
    return (code) => {
      const groups = sub.u32(12);
      if (16 + 12 * groups > length) fail(message);
      let low = 0;
      let high = groups - 1;
      while (low <= high) {
        const mid = Math.floor((low + high) / 2);
        const group = 16 + 12 * mid;
        if (code < sub.u32(group)) high = mid - 1;
        else if (code > sub.u32(group + 4)) low = mid + 1;
        else return sub.u32(group + 8) + code - sub.u32(group);
      }
      return 0;
    };
  }
  return (code) => {
    const doubled = sub.u16(6);
    const segments = doubled / 2;
    if (!Number.isInteger(segments) || segments === 0 || 16 + 8 * segments > length) fail(message);
    let low = 0;
    let high = segments - 1;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (sub.u16(14 + 2 * mid) >= code) high = mid;
      else low = mid + 1;
    }
    if (sub.u16(14 + 2 * low) < code) return 0;
    const startCode = sub.u16(16 + 2 * segments + 2 * low);
    if (code < startCode) return 0;
    const delta = sub.s16(16 + 4 * segments + 2 * low);
    const rangeAt = 16 + 6 * segments + 2 * low;
    const rangeOffset = sub.u16(rangeAt);
    if (rangeOffset === 0) return (code + delta + 65_536) % 65_536;
    const value = sub.u16(rangeAt + rangeOffset + 2 * (code - startCode));
    return value === 0 ? 0 : (value + delta + 65_536) % 65_536;
  };
}

const cross = (a: GlyphPoint, b: GlyphPoint): number => a.x * b.y - a.y * b.x;

/** A closed contour of quadratic TrueType points as a ring of cubic nodes with its winding. */
export function quadraticRing(points: readonly (GlyphPoint & { on: boolean })[]): GlyphRing {
  const walk: (GlyphPoint & { on: boolean })[] = [];
  points.forEach((point, index) => {
    walk.push(point);
    const next = points[(index + 1) % points.length];
    if (!point.on && !next.on) walk.push({ x: (point.x + next.x) / 2, y: (point.y + next.y) / 2, on: true });
  });
  const first = walk.findIndex((point) => point.on);
  const anchors = walk.filter((point) => point.on).length;
  if (first < 0 || anchors < 3) fail('The glyph contour has too few editable anchors.');
  const ordered = [...walk.slice(first), ...walk.slice(0, first)];
  const nodes: GlyphNode[] = [];
  let area = 0;
  for (let i = 0; i < ordered.length; ) {
    const p0 = ordered[i];
    const node: GlyphNode = nodes.length === 0 ? { x: p0.x, y: p0.y } : nodes[nodes.length - 1];
    if (nodes.length === 0) nodes.push(node);
    const next = ordered[(i + 1) % ordered.length];
    const closing = (step: number) => i + step >= ordered.length;
    if (next.on) {
      area += cross(p0, next) / 2;
      if (!closing(1)) nodes.push({ x: next.x, y: next.y });
      i += 1;
    } else {
      const p1 = ordered[(i + 2) % ordered.length];
      area += (2 * cross(p0, next) + cross(p0, p1) + 2 * cross(next, p1)) / 6;
      node.out = { x: p0.x + (2 / 3) * (next.x - p0.x), y: p0.y + (2 / 3) * (next.y - p0.y) };
      const end: GlyphNode = closing(2) ? nodes[0] : { x: p1.x, y: p1.y };
      end.in = { x: p1.x + (2 / 3) * (next.x - p1.x), y: p1.y + (2 / 3) * (next.y - p1.y) };
      if (!closing(2)) nodes.push(end);
      i += 2;
    }
  }
  if (area === 0) fail('The glyph contour has unresolved winding.');
  return { nodes, winding: area > 0 ? 1 : -1 };
}

function simpleGlyph(data: LayoutTable, leftSideBearing: number): GlyphRing[] {
  const read = reader(data, 'Invalid TrueType contour points.');
  const contours = read.s16(0);
  if (contours < 0) fail('This font uses a composite glyph, which cannot be outlined yet.');
  if (contours === 0) return [];
  const xMin = read.s16(2);
  const ends: number[] = [];
  for (let i = 0; i < contours; i += 1) {
    const end = read.u16(10 + 2 * i) + 1;
    if (ends.length > 0 && end <= ends[ends.length - 1]) fail('Invalid TrueType contour points.');
    ends.push(end);
  }
  const count = ends[ends.length - 1];
  let at = 10 + 2 * contours;
  at += 2 + read.u16(at);
  const flags: number[] = [];
  while (flags.length < count) {
    const flag = read.u8(at++);
    flags.push(flag);
    if (flag & 8) {
      const repeat = read.u8(at++);
      if (flags.length + repeat > count) fail('Invalid TrueType repeated points.');
      for (let r = 0; r < repeat; r += 1) flags.push(flag);
    }
  }
  const coordinates = (short: number, same: number): number[] => {
    const values: number[] = [];
    let value = 0;
    for (const flag of flags) {
      if (flag & short) {
        const delta = read.u8(at++);
        value += flag & same ? delta : -delta;
      } else if (!(flag & same)) {
        value += read.s16(at);
        at += 2;
      }
      values.push(value);
    }
    return values;
  };
  const xs = coordinates(2, 16);
  const ys = coordinates(4, 32);
  const shift = leftSideBearing - xMin;
  const rings: GlyphRing[] = [];
  let start = 0;
  for (const end of ends) {
    const points = [];
    for (let i = start; i < end; i += 1) points.push({ x: xs[i] + shift, y: ys[i], on: (flags[i] & 1) === 1 });
    rings.push(quadraticRing(points));
    start = end;
  }
  return rings;
}

/** The face's outline reader: refuses faces and glyphs whose drawing needs shaping it cannot reproduce. */
export function readOutlineFace(bytes: Uint8Array): OutlineFace {
  const tables: TrueTypeTables = validateTrueTypeFont(bytes);
  const table = (tag: string): LayoutTable => ({ bytes, start: tables.get(tag)!.offset, length: tables.get(tag)!.length });
  if (SHAPING_TABLES.some((tag) => tables.has(tag))) fail('This face requires font shaping or paint features that cannot be outlined yet.');
  let moved: Uint8Array | undefined;
  let marks: LayoutTable | undefined;
  if (tables.has('GPOS')) {
    const gpos = table('GPOS');
    const { offsets, ignoresMarks } = positioningCoverage(gpos);
    moved = coverageBitmap(gpos, offsets);
    if (ignoresMarks && tables.has('GDEF')) marks = table('GDEF');
  }
  if (tables.has('kern')) checkLegacyKerning(table('kern'));
  let substituted: Uint8Array | undefined;
  if (tables.has('GSUB')) {
    const gsub = table('GSUB');
    substituted = coverageBitmap(gsub, substitutionCoverage(gsub));
  }

  const metrics = 'Unsupported TrueType glyph metrics.';
  const head = reader(table('head'), metrics);
  const units = head.u16(18);
  const locFormat = head.s16(50);
  const glyphCount = reader(table('maxp'), metrics).u16(4);
  const horizontalMetrics = reader(table('hhea'), metrics).u16(34);
  if (units < 16 || units > 16_384 || (locFormat !== 0 && locFormat !== 1) || horizontalMetrics === 0 || horizontalMetrics > glyphCount) fail(metrics);

  const cmap = table('cmap');
  const cmapRead = reader(cmap, 'Invalid TrueType character map.');
  const chosen: { format: number; map: CharacterMap }[] = [];
  for (let i = 0, count = cmapRead.u16(2); i < count; i += 1) {
    const record = 4 + 8 * i;
    const platform = cmapRead.u16(record);
    const encoding = cmapRead.u16(record + 2);
    if (!(platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10)))) continue;
    const at = cmapRead.u32(record + 4);
    const format = cmapRead.u16(at);
    if (format !== 4 && format !== 12) continue;
    const length = format === 4 ? cmapRead.u16(at + 2) : cmapRead.u32(at + 4);
    if (at + length > cmap.length) fail('Invalid TrueType character map.');
    chosen.push({ format, map: characterMap(cmap, at, format, length) });
  }
  if (chosen.length === 0) fail('The face has no supported Unicode character map.');
  const maps = [...chosen.filter((entry) => entry.format === 12), ...chosen.filter((entry) => entry.format === 4)].map((entry) => entry.map);

  const loca = reader(table('loca'), 'Invalid TrueType glyph offsets.');
  const glyphOffset = (index: number): number => (locFormat === 1 ? loca.u32(4 * index) : 2 * loca.u16(2 * index));
  const glyf = tables.get('glyf')!;
  const hmtx = reader(table('hmtx'), metrics);
  const store = new Map<number, OutlineGlyph>();

  return {
    units,
    glyph(code: number): OutlineGlyph {
      let index = 0;
      for (const map of maps) {
        const found = map(code);
        if (found === 0) continue;
        if (index !== 0 && found !== index) fail('The font has conflicting glyph mappings.');
        index ||= found;
      }
      if (index === 0 || index >= glyphCount) fail('The embedded face does not contain every selected character.');
      const known = store.get(index);
      if (known) return known;
      if (substituted?.[index]) fail('A selected character may require a glyph substitution that cannot be outlined yet.');
      if (moved?.[index] || (marks && glyphClass(marks, index) === 3)) {
        fail('A selected character requires positioning outside supported horizontal pair kerning.');
      }
      const start = glyphOffset(index);
      const end = glyphOffset(index + 1);
      if (start > end || end > glyf.length) fail('Invalid TrueType glyph offsets.');
      const advance = hmtx.u16(4 * Math.min(index, horizontalMetrics - 1));
      const leftSideBearing =
        index < horizontalMetrics ? hmtx.s16(4 * index + 2) : hmtx.s16(4 * horizontalMetrics + 2 * (index - horizontalMetrics));
      const rings = start === end ? [] : simpleGlyph({ bytes, start: glyf.offset + start, length: end - start }, leftSideBearing);
      const glyph = { rings, advance };
      store.set(index, glyph);
      return glyph;
    },
  };
}
