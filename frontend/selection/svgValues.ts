// SVG attribute values of the editable import: the number grammar with its
// optional commas, lengths in absolute units, the viewBox and
// preserveAspectRatio mapping, and transform lists.
import { cos, radians, sin, tan } from '../base/deterministicMath';
import type { Matrix } from '../document/records';
import { multiplyMatrix } from '../geometry/shapeMatrix';

export const INVALID_NUMBER = 'Invalid SVG path or numeric attribute.';
export const INVALID_SEPARATOR = 'Invalid SVG numeric separator.';

const NUMBER_AT = /[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/y;
/** Space, tab, line feed, form feed and carriage return. */
const isWhitespace = (code: number) => code === 32 || code === 9 || code === 10 || code === 12 || code === 13;

/** Reads numbers and single optional commas of SVG number lists and path data. */
export class SvgNumberReader {
  private at = 0;

  constructor(private readonly text: string) {}

  /** Skips whitespace, and with `comma` also one comma and the whitespace after it. */
  skip(comma: boolean): boolean {
    while (this.at < this.text.length && isWhitespace(this.text.charCodeAt(this.at))) this.at += 1;
    if (comma && this.text[this.at] === ',') {
      this.at += 1;
      while (this.at < this.text.length && isWhitespace(this.text.charCodeAt(this.at))) this.at += 1;
      if (this.text[this.at] === ',' || this.at >= this.text.length) throw new Error(INVALID_SEPARATOR);
      return true;
    }
    return false;
  }

  done(): boolean {
    this.skip(false);
    return this.at >= this.text.length;
  }

  peek(): string {
    return this.text[this.at] ?? '';
  }

  take(): string {
    const character = this.text[this.at];
    this.at += 1;
    return character;
  }

  /** The next number, after whitespace; a comma before it is the caller's. */
  number(): number {
    this.skip(false);
    NUMBER_AT.lastIndex = this.at;
    const match = NUMBER_AT.exec(this.text);
    if (!match) throw new Error(INVALID_NUMBER);
    this.at += match[0].length;
    const value = Number(match[0]);
    if (!Number.isFinite(value)) throw new Error(INVALID_NUMBER);
    return value;
  }

  /** An arc flag: the single character 0 or 1. */
  flag(): boolean {
    this.skip(false);
    const character = this.text[this.at];
    if (character !== '0' && character !== '1') throw new Error(INVALID_NUMBER);
    this.at += 1;
    return character === '1';
  }

  /** True when another number follows (after an optional comma). */
  startsNumber(): boolean {
    this.skip(false);
    return /[0-9+\-.]/.test(this.peek());
  }
}

/** A list of numbers separated by whitespace and at most one comma each. */
export function parseNumberList(text: string): number[] {
  const reader = new SvgNumberReader(text);
  if (reader.peek() === ',' || /^\s*,/.test(text)) throw new Error(INVALID_SEPARATOR);
  const numbers: number[] = [];
  while (!reader.done()) {
    if (numbers.length > 0) reader.skip(true);
    numbers.push(reader.number());
  }
  return numbers;
}

/** One number, alone in the attribute. */
export function parseNumber(text: string): number {
  const numbers = parseNumberList(text);
  if (numbers.length !== 1) throw new Error(INVALID_NUMBER);
  return numbers[0];
}

const UNITS: Record<string, number> = { '': 1, px: 1, in: 96, cm: 96 / 2.54, mm: 96 / 25.4, pt: 96 / 72, pc: 16, q: 96 / 101.6 };

/** A length in pixels; percentages and relative units are refused. */
export function parseLength(text: string): number {
  const match = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)([a-zA-Z]*)\s*$/.exec(text);
  const factor = match ? UNITS[match[2].toLowerCase()] : undefined;
  if (!match || factor === undefined) throw new Error(`Unsupported SVG length "${text}". Use pixels or absolute units.`);
  return Number(match[1]) * factor;
}

export interface SvgViewport {
  width: number;
  height: number;
  /** The viewBox onto the viewport. */
  matrix: Matrix;
}

/** The viewport size and the mapping of the viewBox onto it. */
export function svgViewport(attribute: (name: string) => string | null): SvgViewport {
  const viewBoxText = attribute('viewBox');
  let viewBox: number[] | undefined;
  if (viewBoxText !== null) {
    try {
      viewBox = parseNumberList(viewBoxText);
    } catch {
      throw new Error('Invalid SVG viewBox.');
    }
    if (viewBox.length !== 4 || !(viewBox[2] > 0) || !(viewBox[3] > 0)) throw new Error('Invalid SVG viewBox.');
  }
  const side = (name: 'width' | 'height', index: 2 | 3, fallback: number) => {
    const text = attribute(name);
    if (text === null) return viewBox ? viewBox[index] : fallback;
    if (viewBox && text.trim() === '100%') return viewBox[index];
    return parseLength(text);
  };
  const width = side('width', 2, 300);
  const height = side('height', 3, 150);
  if (!(width > 0) || !(height > 0)) throw new Error('SVG dimensions must be positive.');
  if (!viewBox) return { width, height, matrix: [1, 0, 0, 1, 0, 0] };
  const [vx, vy, vw, vh] = viewBox;
  const aspect = (attribute('preserveAspectRatio') ?? 'xMidYMid meet').trim();
  const match = /^(none|x(Min|Mid|Max)Y(Min|Mid|Max))(?:\s+meet)?$/.exec(aspect);
  if (!match) throw new Error('SVG viewport cropping is not supported.');
  if (match[1] === 'none') return { width, height, matrix: [width / vw, 0, 0, height / vh, (-vx * width) / vw, (-vy * height) / vh] };
  const scale = Math.min(width / vw, height / vh);
  const share = { Min: 0, Mid: 0.5, Max: 1 } as const;
  const dx = (width - vw * scale) * share[match[2] as keyof typeof share];
  const dy = (height - vh * scale) * share[match[3] as keyof typeof share];
  return { width, height, matrix: [scale, 0, 0, scale, dx - vx * scale, dy - vy * scale] };
}

const ARGUMENT_COUNTS: Record<string, readonly number[]> = {
  matrix: [6],
  translate: [1, 2],
  scale: [1, 2],
  rotate: [1, 3],
  skewX: [1],
  skewY: [1],
};

function transformMatrix(name: string, values: number[]): Matrix {
  switch (name) {
    case 'matrix':
      return values as Matrix;
    case 'translate':
      return [1, 0, 0, 1, values[0], values[1] ?? 0];
    case 'scale':
      return [values[0], 0, 0, values[1] ?? values[0], 0, 0];
    case 'rotate': {
      const angle = radians(values[0]);
      const c = cos(angle);
      const s = sin(angle);
      const [cx, cy] = values.length === 3 ? [values[1], values[2]] : [0, 0];
      return [c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy];
    }
    case 'skewX':
      return [1, 0, tan(radians(values[0])), 1, 0, 0];
    default:
      return [1, tan(radians(values[0])), 0, 1, 0, 0];
  }
}

/** A transform list as one matrix, the first function outermost. */
export function parseTransform(text: string): Matrix {
  let matrix: Matrix = [1, 0, 0, 1, 0, 0];
  const pattern = /\s*(?:,\s*)?([A-Za-z]+)\s*\(([^()]*)\)\s*/y;
  let at = 0;
  const rest = text.trim();
  if (rest === '') return matrix;
  while (at < rest.length) {
    pattern.lastIndex = at;
    const match = pattern.exec(rest);
    if (!match || (at === 0 && rest[0] === ',')) throw new Error('Unsupported SVG transform.');
    const counts = ARGUMENT_COUNTS[match[1]];
    if (!counts) throw new Error('Unsupported SVG transform.');
    let values: number[];
    try {
      values = parseNumberList(match[2]);
    } catch {
      throw new Error('Invalid SVG transform arguments.');
    }
    if (!counts.includes(values.length)) throw new Error('Invalid SVG transform arguments.');
    matrix = multiplyMatrix(matrix, transformMatrix(match[1], values));
    at = pattern.lastIndex;
  }
  if (matrix.some((value) => !Number.isFinite(value))) throw new Error('Invalid SVG transform arguments.');
  return matrix;
}
