// The stage's overlays (guides, selection boxes, tool marks, rulers) drawn
// into a recording before they reach the canvas. Each pixel-drawing call is
// kept with the device box it can touch (pixel-aligned, with room for
// antialiasing, stroke widths and joins) and a text of everything its pixels
// depend on; comparing two recordings call by call gives the area where the
// overlays changed, and the recording is then drawn where it is needed.
// While recording, calls that draw no pixels (state, paths, transforms,
// measuring) go to the real context, so the overlays read true answers from
// it; the pixel calls wait for the replay.
import type { Context2D } from './scratchCanvas';

/** A box of whole device pixels: [left, top, right, bottom). */
export type PixelBox = [number, number, number, number];

/** One pixel-drawing call of a recording. */
export interface RecordedDraw {
  /** Equal for two calls that put the same pixels on the same canvas. */
  signature: string;
  box: PixelBox;
}

type Call = { set: false; name: string; args: unknown[] } | { set: true; name: string; value: unknown };

const DRAWS = new Set(['fill', 'stroke', 'fillRect', 'strokeRect', 'clearRect', 'fillText', 'strokeText', 'drawImage', 'putImageData', 'drawFocusIfNeeded']);
/** Calls that only answer: forwarded, not recorded. */
const QUERIES = new Set([
  'measureText', 'getTransform', 'getLineDash', 'isPointInPath', 'isPointInStroke', 'createLinearGradient', 'createRadialGradient',
  'createConicGradient', 'createPattern', 'createImageData', 'getContextAttributes', 'isContextLost', 'getImageData',
]);
const PATHS = new Set(['beginPath', 'moveTo', 'lineTo', 'bezierCurveTo', 'quadraticCurveTo', 'arc', 'arcTo', 'ellipse', 'rect', 'roundRect', 'closePath']);
const TRANSFORMS = new Set(['setTransform', 'transform', 'translate', 'scale', 'rotate', 'resetTransform', 'save', 'restore']);
/** The state a drawing call's pixels depend on besides the transform, the path and the clip. */
const STATE = [
  'fillStyle', 'strokeStyle', 'lineWidth', 'lineCap', 'lineJoin', 'miterLimit', 'lineDashOffset', 'globalAlpha', 'globalCompositeOperation',
  'font', 'textAlign', 'textBaseline', 'direction', 'imageSmoothingEnabled', 'imageSmoothingQuality', 'filter', 'shadowBlur', 'shadowColor',
  'shadowOffsetX', 'shadowOffsetY', 'letterSpacing', 'wordSpacing', 'fontKerning',
] as const;

const isTransparent = (color: unknown) => typeof color === 'string' && /^(transparent|rgba\([^)]*,\s*0\)|#[0-9a-f]{6}00|#[0-9a-f]{3}0)$/i.test(color.trim());

/** A part of a recording kept for the next one: what it was drawn from and in, its calls and its drawing calls. */
interface Segment {
  from: string;
  calls: Call[];
  draws: RecordedDraw[];
}

export class OverlayRecording {
  /** The recording context: pixel calls are kept, the others forwarded. */
  private readonly recorder: Context2D;
  /** The calls go straight to the real context, unrecorded (see `begin`). */
  private direct = false;
  private calls: Call[] = [];
  private draws: RecordedDraw[] = [];
  /** Drawing calls so far whose signatures hold this recording's own token. */
  private tokened = 0;
  /** The segments of the last recording, by name, and those of this one. */
  private lastSegments = new Map<string, Segment>();
  private segments = new Map<string, Segment>();
  private width = 0;
  private height = 0;
  /** A token that differs between recordings: calls that draw what their arguments do not tell carry it. */
  private serial = 0;
  private matrix: DOMMatrix | null = null;
  private stateText: string | null = null;
  private clips: string[] = [''];
  private path: string[] = [];
  private pathBox: [number, number, number, number] = [Infinity, Infinity, -Infinity, -Infinity];
  /** The path holds something whose extent is not known. */
  private pathUnbounded = false;

  constructor(private readonly target: Context2D) {
    const wrappers = new Map<string, (...args: unknown[]) => unknown>();
    this.recorder = new Proxy(target, {
      get: (real, name) => {
        const value = Reflect.get(real, name, real);
        if (typeof value !== 'function' || typeof name !== 'string') return value;
        let wrapper = wrappers.get(name);
        if (!wrapper) {
          wrapper = (...args: unknown[]) => this.call(name, args);
          wrappers.set(name, wrapper);
        }
        return wrapper;
      },
      set: (real, name, value) => {
        Reflect.set(real, name, value, real);
        if (typeof name === 'string') {
          this.calls.push({ set: true, name, value });
          this.stateText = null;
        }
        return true;
      },
    }) as Context2D;
  }

  /** The context the overlays draw on: the recording's, or the real one while drawing straight onto it. */
  get context(): Context2D {
    return this.direct ? this.target : this.recorder;
  }

  /**
   * Starts a recording for a canvas of `width` × `height` device pixels; the
   * real context's state is saved until `finish`. With `direct`, the
   * overlays draw straight onto the real context, as a replay would, and
   * nothing is recorded: for a repaint whose area is the whole canvas
   * anyway, which then skips the cost of recording.
   */
  begin(width: number, height: number, direct = false): void {
    this.direct = direct;
    this.calls = [];
    this.draws = [];
    this.tokened = 0;
    this.lastSegments = this.segments;
    this.segments = new Map();
    this.width = width;
    this.height = height;
    this.serial += 1;
    this.matrix = null;
    this.stateText = null;
    this.clips = [''];
    this.resetPath();
    this.target.save();
    this.target.beginPath();
  }

  /** Ends the recording: the real context is as it was at `begin`; answers the drawing calls (none while drawing straight onto it). */
  finish(): readonly RecordedDraw[] {
    this.target.restore();
    return this.draws;
  }

  /**
   * Records what `draw` draws, between a save and a restore and followed by
   * a new path, as the segment `name`. When the last recording drew that
   * segment from the same `key` and in the same state (transform, clip,
   * path, drawing state, canvas size) and it left that state as it found it,
   * its calls and boxes are taken over and `draw` does not run: the rulers,
   * for one, stay the same while the view does. A segment whose calls drew
   * what their arguments do not tell (images, gradients, path objects) is
   * always drawn again. While drawing straight onto the real context,
   * `draw` just runs and `key` is not asked.
   */
  segment(name: string, key: () => string, draw: () => void): void {
    if (this.direct) {
      this.drawSegment(draw);
      return;
    }
    const state = this.savedState();
    const from = `${key()}\u0001${this.width}x${this.height}\u0001${state}\u0001${this.pathUnbounded}\u0001${this.path.join('')}`;
    const last = this.lastSegments.get(name);
    if (last && last.from === from) {
      this.calls.push(...last.calls);
      this.draws.push(...last.draws);
      this.target.beginPath();
      this.resetPath();
      this.segments.set(name, last);
      return;
    }
    const firstCall = this.calls.length;
    const firstDraw = this.draws.length;
    const tokened = this.tokened;
    this.drawSegment(draw);
    if (this.tokened === tokened && this.savedState() === state) {
      this.segments.set(name, { from, calls: this.calls.slice(firstCall), draws: this.draws.slice(firstDraw) });
    }
  }

  /** Runs `draw` between a save and a restore, followed by a new path. */
  private drawSegment(draw: () => void): void {
    this.context.save();
    try {
      draw();
    } finally {
      this.context.restore();
    }
    this.context.beginPath();
  }

  /** The state the next call draws in, with the depth of saved states. */
  private savedState(): string {
    return `${this.state()}\u0001${this.clips.length}`;
  }

  /** Draws the recording onto `target`, whose state must be the one the recording began with. */
  replay(target: Context2D): void {
    target.save();
    target.beginPath();
    try {
      const context = target as unknown as Record<string, unknown>;
      for (const call of this.calls) {
        if (call.set) context[call.name] = call.value;
        else (context[call.name] as (...args: unknown[]) => unknown).apply(target, call.args);
      }
    } finally {
      target.restore();
    }
  }

  private call(name: string, args: unknown[]): unknown {
    const real = this.target as unknown as Record<string, (...args: unknown[]) => unknown>;
    if (QUERIES.has(name)) {
      // Pixels read back now are not the ones the replay draws over: the area cannot be told.
      if (name === 'getImageData') this.addDraw(`getImageData#${this.serial}`, this.whole());
      return real[name].apply(this.target, args);
    }
    this.calls.push({ set: false, name, args });
    if (DRAWS.has(name)) {
      this.recordDraw(name, args);
      return undefined;
    }
    const answer = real[name].apply(this.target, args);
    if (TRANSFORMS.has(name)) this.matrix = null;
    if (name === 'save') this.clips.push(this.clips[this.clips.length - 1]);
    else if (name === 'restore') {
      if (this.clips.length > 1) this.clips.pop();
    } else if (name === 'clip') this.clips[this.clips.length - 1] += `|${args.length > 0 && typeof args[0] !== 'string' ? `#${this.serial}` : ''}${args.map(String).join()}${this.path.join('')}`;
    else if (PATHS.has(name)) {
      this.pathCall(name, args);
      return answer;
    }
    this.stateText = null;
    return answer;
  }

  private resetPath(): void {
    this.path = [];
    this.pathBox = [Infinity, Infinity, -Infinity, -Infinity];
    this.pathUnbounded = false;
  }

  private transform(): DOMMatrix {
    this.matrix ??= this.target.getTransform();
    return this.matrix;
  }

  /** Adds points given in the current user space to the path's device box. */
  private addPoints(points: readonly number[]): void {
    const m = this.transform();
    const box = this.pathBox;
    for (let k = 0; k + 1 < points.length; k += 2) {
      const x = m.a * points[k] + m.c * points[k + 1] + m.e;
      const y = m.b * points[k] + m.d * points[k + 1] + m.f;
      if (!Number.isFinite(x) || !Number.isFinite(y)) {
        this.pathUnbounded = true;
        continue;
      }
      if (x < box[0]) box[0] = x;
      if (y < box[1]) box[1] = y;
      if (x > box[2]) box[2] = x;
      if (y > box[3]) box[3] = y;
    }
  }

  private pathCall(name: string, args: unknown[]): void {
    if (name === 'beginPath') {
      this.resetPath();
      return;
    }
    const n = args.map(Number);
    const m = this.transform();
    this.path.push(`${name}(${n.join()})@${m.a},${m.b},${m.c},${m.d},${m.e},${m.f};`);
    switch (name) {
      case 'moveTo':
      case 'lineTo':
      case 'bezierCurveTo':
      case 'quadraticCurveTo':
        this.addPoints(n);
        break;
      case 'rect':
      case 'roundRect':
        this.addPoints([n[0], n[1], n[0] + n[2], n[1], n[0], n[1] + n[3], n[0] + n[2], n[1] + n[3]]);
        break;
      case 'arc': {
        const [x, y, r] = n;
        this.addPoints([x - r, y - r, x + r, y - r, x - r, y + r, x + r, y + r]);
        break;
      }
      case 'ellipse': {
        const [x, y, rx, ry] = n;
        const r = Math.max(Math.abs(rx), Math.abs(ry));
        this.addPoints([x - r, y - r, x + r, y - r, x - r, y + r, x + r, y + r]);
        break;
      }
      case 'closePath':
        break;
      default:
        // arcTo: the extent is not worked out.
        this.pathUnbounded = true;
    }
  }

  /** The text of the state the current call draws with. */
  private state(): string {
    if (this.stateText !== null) return this.stateText;
    const real = this.target as unknown as Record<string, unknown>;
    const m = this.transform();
    let text = `${m.a},${m.b},${m.c},${m.d},${m.e},${m.f}|${this.target.getLineDash().join()}|${this.clips[this.clips.length - 1]}`;
    for (const name of STATE) {
      const value = real[name];
      // Gradients and patterns can change after they are set: never the same across recordings.
      text += typeof value === 'object' && value !== null ? `|#${this.serial}` : `|${String(value)}`;
    }
    this.stateText = text;
    return text;
  }

  private whole(): PixelBox {
    return [0, 0, this.width, this.height];
  }

  /** A device box of the current user-space rectangle corners, grown by `margin` device pixels. */
  private userBox(x: number, y: number, width: number, height: number, margin: number): PixelBox | null {
    const m = this.transform();
    let box: PixelBox | null = [Infinity, Infinity, -Infinity, -Infinity];
    for (const [px, py] of [[x, y], [x + width, y], [x, y + height], [x + width, y + height]]) {
      const dx = m.a * px + m.c * py + m.e;
      const dy = m.b * px + m.d * py + m.f;
      if (!Number.isFinite(dx) || !Number.isFinite(dy)) return null;
      box = [Math.min(box[0], dx), Math.min(box[1], dy), Math.max(box[2], dx), Math.max(box[3], dy)];
    }
    return grown(box, margin);
  }

  /** How far a stroke reaches beyond its path, in device pixels. */
  private strokeReach(): number {
    const m = this.transform();
    const join = this.target.lineJoin === 'miter' ? Math.max(this.target.miterLimit, Math.SQRT2) : Math.SQRT2;
    return (this.target.lineWidth / 2) * join * (Math.abs(m.a) + Math.abs(m.b) + Math.abs(m.c) + Math.abs(m.d));
  }

  private recordDraw(name: string, args: unknown[]): void {
    const target = this.target;
    const spills =
      target.globalCompositeOperation !== 'source-over' ||
      (target.filter !== undefined && target.filter !== 'none') ||
      (!isTransparent(target.shadowColor) && (target.shadowBlur > 0 || target.shadowOffsetX !== 0 || target.shadowOffsetY !== 0));
    const n = args.map((value) => (typeof value === 'number' ? value : NaN));
    // Calls with objects as arguments (paths, images, pixel data) draw what their text does not tell.
    const opaque = args.some((value) => typeof value === 'object' && value !== null);
    const argumentText = opaque ? `#${this.serial}` : args.map(String).join();
    let box: PixelBox | null = null;
    let usesPath = false;
    switch (name) {
      case 'fill':
      case 'stroke':
        usesPath = !opaque;
        if (!opaque && !this.pathUnbounded) box = grown(this.pathBox, name === 'stroke' ? this.strokeReach() + 2 : 2);
        break;
      case 'fillRect':
      case 'clearRect':
        box = this.userBox(n[0], n[1], n[2], n[3], 2);
        break;
      case 'strokeRect':
        box = this.userBox(n[0], n[1], n[2], n[3], this.strokeReach() + 2);
        break;
      case 'fillText':
      case 'strokeText':
        box = this.textBox(String(args[0]), n[1], n[2], args.length > 3 ? n[3] : undefined, name === 'strokeText' ? this.strokeReach() : 0);
        break;
      case 'drawImage':
        box = this.imageBox(args);
        break;
      case 'putImageData': {
        const data = args[0] as ImageData;
        const [dx, dy] = [n[1], n[2]];
        box = args.length >= 7 ? grown([dx + n[3], dy + n[4], dx + n[3] + n[5], dy + n[4] + n[6]], 1) : grown([dx, dy, dx + data.width, dy + data.height], 1);
        break;
      }
    }
    if (spills || box === null) box = this.whole();
    this.addDraw(`${name}(${argumentText})${this.state()}${usesPath ? this.path.join('') : ''}`, box);
  }

  private textBox(text: string, x: number, y: number, maxWidth: number | undefined, reach: number): PixelBox | null {
    const metrics = this.target.measureText(text);
    const left = metrics.actualBoundingBoxLeft;
    const right = metrics.actualBoundingBoxRight;
    const ascent = metrics.actualBoundingBoxAscent;
    const descent = metrics.actualBoundingBoxDescent;
    if (![left, right, ascent, descent].every(Number.isFinite)) return null;
    const wide = maxWidth !== undefined && Number.isFinite(maxWidth) ? Math.abs(maxWidth) : 0;
    return this.userBox(x - left - wide, y - ascent, left + right + 2 * wide, ascent + descent, reach + 3);
  }

  private imageBox(args: unknown[]): PixelBox | null {
    const n = args.map(Number);
    if (args.length >= 9) return this.userBox(n[5], n[6], n[7], n[8], 2);
    if (args.length >= 5) return this.userBox(n[1], n[2], n[3], n[4], 2);
    const image = args[0] as { width?: number; height?: number; naturalWidth?: number; naturalHeight?: number; displayWidth?: number; displayHeight?: number };
    const width = image.naturalWidth ?? image.displayWidth ?? image.width;
    const height = image.naturalHeight ?? image.displayHeight ?? image.height;
    if (typeof width !== 'number' || typeof height !== 'number') return null;
    return this.userBox(n[1], n[2], width, height, 2);
  }

  private addDraw(signature: string, box: PixelBox): void {
    if (signature.includes(`#${this.serial}`)) this.tokened += 1;
    this.draws.push({ signature, box: clamped(box, this.width, this.height) });
  }
}

function grown(box: readonly number[], margin: number): PixelBox | null {
  if (!box.every(Number.isFinite) || !Number.isFinite(margin)) return null;
  if (box[0] > box[2] || box[1] > box[3]) return [0, 0, 0, 0];
  return [Math.floor(box[0] - margin), Math.floor(box[1] - margin), Math.ceil(box[2] + margin), Math.ceil(box[3] + margin)];
}

function clamped(box: PixelBox, width: number, height: number): PixelBox {
  const left = Math.max(0, box[0]);
  const top = Math.max(0, box[1]);
  const right = Math.min(width, box[2]);
  const bottom = Math.min(height, box[3]);
  return right > left && bottom > top ? [left, top, right, bottom] : [0, 0, 0, 0];
}

/** The smallest box holding both (an empty box holds nothing). */
export function unitedBoxes(a: PixelBox | null, b: PixelBox | null): PixelBox | null {
  const empty = (box: PixelBox | null) => box === null || box[2] <= box[0] || box[3] <= box[1];
  if (empty(a)) return empty(b) ? null : b;
  if (empty(b)) return a;
  return [Math.min(a![0], b![0]), Math.min(a![1], b![1]), Math.max(a![2], b![2]), Math.max(a![3], b![3])];
}

/**
 * The area where two recordings' pixels can differ: the boxes of the calls,
 * in either, that are not the same call at the same place in the other. A
 * pixel outside it is touched by the same calls in the same order in both.
 */
export function changedOverlayArea(before: readonly RecordedDraw[], after: readonly RecordedDraw[]): PixelBox | null {
  let area: PixelBox | null = null;
  const count = Math.max(before.length, after.length);
  for (let i = 0; i < count; i += 1) {
    const old = before[i];
    const next = after[i];
    if (old && next && old.signature === next.signature) continue;
    if (old) area = unitedBoxes(area, old.box);
    if (next) area = unitedBoxes(area, next.box);
  }
  return area;
}
