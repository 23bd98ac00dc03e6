// Text to outlines: one static, unstyled, left-to-right text in an embedded
// face becomes a compound Bezier shape with the same glyphs at the same
// places. Every glyph is placed as the stage's plain-text painter places it,
// and the canvas's own measurements must agree with the face's advances, so
// the outline looks exactly like the text did or the conversion is refused.
import { decodeEmbeddedFont } from '../document/embeddedFont';
import type { ContourPoint, FontAssetInfo, Shape } from '../document/records';
import { boundsIndex, connectedGroups, pointsBox } from '../geometry/boundsIndex';
import { checkContourContacts, checkCurveSelfContacts } from '../geometry/contourMotionProofs';
import type { Box } from '../geometry/geometryTypes';
import { fontFamilyForRendering, wrapTextLines } from '../stage/renderShape';
import { readOutlineFace, type GlyphRing } from './glyphOutlines';

export const CONTOUR_LIMIT = 10_000;
const TOLERANCE = 1 / 32;

const fail = (message: string): never => {
  throw new Error(message);
};

type OutlineContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
type SpacedContext = OutlineContext & { letterSpacing?: string; wordSpacing?: string; fontKerning?: string };

function outlinedCharacter(code: number): boolean {
  return (code >= 0x20 && code <= 0x7e) || (code >= 0xe000 && code <= 0xf8ff) || code === 0x0a;
}

/** The first name of a family list, up to its first comma, trimmed. */
export function firstFamily(list: string): string {
  return list.split(',')[0].trim();
}

function faceLoaded(family: string): boolean {
  const fonts = (globalThis as { document?: { fonts?: Iterable<FontFace> } }).document?.fonts;
  if (!fonts) return false;
  for (const face of fonts) {
    if (face.family.replace(/^["']|["']$/g, '') === family && face.status === 'loaded') return true;
  }
  return false;
}

/** The text shape as a polygon of its glyph contours; throws with a sentence when it cannot be reproduced exactly. */
export function outlineTextShape(context: OutlineContext, shape: Shape, info: FontAssetInfo): Shape {
  const text = shape.kind === 'text' ? shape.text : undefined;
  if (
    !text ||
    text.dynamicBinding !== undefined ||
    text.input ||
    (text.runs !== undefined && text.runs.length > 0) ||
    text.bold ||
    text.italic ||
    text.direction === 'rtl' ||
    (text.letterSpacing ?? 0) !== 0 ||
    (text.wordSpacing ?? 0) !== 0 ||
    shape.strokeWidth > 0 ||
    shape.fillEnabled === false
  ) {
    fail('Outlining supports static, unstyled left-to-right text with fill.');
  }
  const content = text!.content;
  if (!/\S/.test(content) || [...content].some((character) => !outlinedCharacter(character.codePointAt(0)!))) {
    fail('Outlining supports basic Latin and private-use glyphs in the embedded face.');
  }
  if (firstFamily(text!.font).toLowerCase() !== info.family.toLowerCase() || info.dataUrl === undefined) {
    fail('Choose an embedded project font as the first text family to outline.');
  }
  if (!faceLoaded(info.family)) fail('Wait for the embedded project font to finish loading.');
  const face = readOutlineFace(decodeEmbeddedFont(info.dataUrl));
  const scale = text!.size / face.units;
  const sx = text!.scaleX ?? 1;
  const sy = text!.scaleY ?? 1;
  const spaced = context as SpacedContext;
  context.save();
  try {
    context.font = `${text!.size}px ${fontFamilyForRendering(text!.font)}`;
    spaced.fontKerning = text!.kerning ?? 'auto';
    spaced.letterSpacing = '0px';
    spaced.wordSpacing = '0px';
    context.textAlign = 'left';
    context.direction = 'ltr';
    const width = (part: string) => context.measureText(part).width;
    const lines = wrapTextLines(content, text!.wrapWidth, width);
    const step = text!.size * (text!.lineHeight ?? 1.2);
    const lone = new Map<string, number>();
    const loneWidth = (character: string) => {
      let known = lone.get(character);
      if (known === undefined) {
        known = width(character);
        lone.set(character, known);
      }
      return known;
    };
    const glyphs = new Map<number, ReturnType<typeof face.glyph>>();
    const contours: ContourPoint[][] = [];
    const rings: GlyphRing[] = [];
    lines.forEach((line, index) => {
      if (!/\S/.test(line)) return;
      const top = index * step;
      context.textBaseline = 'alphabetic';
      const alphabetic = context.measureText(line);
      context.textBaseline = 'top';
      const fromTop = context.measureText(line);
      const baseline = top + alphabetic.actualBoundingBoxAscent - fromTop.actualBoundingBoxAscent;
      const lineWidth = alphabetic.width;
      const left = text!.align === 'center' ? (shape.width / sx - lineWidth) / 2 : text!.align === 'right' ? shape.width / sx - lineWidth : 0;
      let pen = 0;
      let previous: string | undefined;
      for (const character of line) {
        const code = character.codePointAt(0)!;
        let glyph = glyphs.get(code);
        if (!glyph) {
          glyph = face.glyph(code);
          glyphs.set(code, glyph);
        }
        const own = loneWidth(character);
        if (Math.abs(own - glyph.advance * scale) > TOLERANCE) fail('The resolved font metrics do not match the editable glyph.');
        if (previous !== undefined) pen += width(previous + character) - loneWidth(previous) - own;
        const map = (point: { x: number; y: number }) => ({ x: (left + pen + point.x * scale) * sx, y: (baseline - point.y * scale) * sy });
        for (const ring of glyph.rings) {
          if (contours.length >= CONTOUR_LIMIT) fail('Text outline exceeds the project contour limit.');
          contours.push(
            ring.nodes.map((node) => {
              const mapped: ContourPoint = map(node);
              if (node.in) mapped.in = map(node.in);
              if (node.out) mapped.out = map(node.out);
              return mapped;
            }),
          );
          rings.push(ring);
        }
        pen += own;
        previous = character;
      }
      if (Math.abs(pen - lineWidth) > TOLERANCE) fail('The selected text uses unsupported shaping.');
    });
    if (contours.length === 0) fail('The selected text has no editable glyph outlines.');
    const { text: _text, ...rest } = shape;
    const outlined: Shape = { ...rest, kind: 'polygon', points: [], contours, fillRule: 'evenodd', closed: true };
    proveGlyphOutline(context, outlined, rings);
    return outlined;
  } finally {
    context.restore();
  }
}

function withBothHandles(ring: readonly ContourPoint[]): ContourPoint[] {
  const third = (from: ContourPoint, to: ContourPoint) => ({ x: from.x + (to.x - from.x) / 3, y: from.y + (to.y - from.y) / 3 });
  return ring.map((node, index) => {
    const before = ring[(index - 1 + ring.length) % ring.length];
    const after = ring[(index + 1) % ring.length];
    return {
      x: node.x,
      y: node.y,
      in: node.in ?? (before.out ? { x: node.x, y: node.y } : third(node, before)),
      out: node.out ?? (after.in ? { x: node.x, y: node.y } : third(node, after)),
    };
  });
}

function traceContour(context: OutlineContext, ring: readonly ContourPoint[]): void {
  context.moveTo(ring[0].x, ring[0].y);
  ring.forEach((node, index) => {
    const next = ring[(index + 1) % ring.length];
    if (node.out || next.in) {
      const a = node.out ?? node;
      const b = next.in ?? next;
      context.bezierCurveTo(a.x, a.y, b.x, b.y, next.x, next.y);
    } else context.lineTo(next.x, next.y);
  });
  context.closePath();
}

/** The box of a contour's nodes and handles, which holds every curve of it. */
function controlBox(ring: readonly ContourPoint[]): Box {
  return pointsBox(ring.flatMap((node) => [node, node.in ?? node, node.out ?? node]));
}

/**
 * Proves an outline: no contours touch, no curve meets itself, and the even-odd rule keeps the face's holes.
 *
 * Curves lie inside the box of their control points, so contours whose boxes stay apart by more than the contact
 * proof's tolerance cannot touch: the proofs run on each group of contours whose boxes come near each other, each
 * with its own work budget. One proof over the whole outline would spend its budget on every pair of segments of a
 * text, so that a line of text could never be proved, while the verdict on every pair it checks is the same.
 */
export function proveGlyphOutline(context: OutlineContext, shape: Shape, rings: readonly GlyphRing[]): void {
  const contours = shape.contours ?? [];
  const boxes = contours.map(controlBox);
  const finite = boxes.every((box) => [box.left, box.top, box.right, box.bottom].every(Number.isFinite));
  // Without finite boxes the proofs over the whole outline give their own refusal.
  const find = finite ? boundsIndex(boxes) : undefined;
  const whole = pointsBox(boxes.flatMap((box) => [{ x: box.left, y: box.top }, { x: box.right, y: box.bottom }]));
  const margin = 1e-9 * Math.max(1, whole.right - whole.left, whole.bottom - whole.top);
  const groups = find ? connectedGroups(boxes, margin, find) : [contours.map((_, index) => index)];
  for (const group of groups) {
    const part: Shape = { ...shape, contours: group.map((index) => contours[index]) };
    checkContourContacts(part, part);
    const handled: Shape = { ...part, contours: part.contours!.map(withBothHandles) };
    checkCurveSelfContacts(handled, handled);
  }
  context.save();
  try {
    context.setTransform(1, 0, 0, 1, 0, 0);
    contours.forEach((contour, index) => {
      const probe = contour[0];
      // Only a contour whose control box holds the probe can hold it.
      const around = find ? find({ left: probe.x, top: probe.y, right: probe.x, bottom: probe.y }, margin) : contours.map((_, other) => other);
      let inside = 0;
      let winding = 0;
      for (const otherIndex of around) {
        if (otherIndex === index) continue;
        context.beginPath();
        traceContour(context, contours[otherIndex]);
        if (context.isPointInPath(probe.x, probe.y, 'nonzero')) {
          inside += 1;
          winding += rings[otherIndex].winding;
        }
      }
      const odd = inside % 2 === 1;
      if ((winding !== 0) !== odd || (winding + rings[index].winding !== 0) !== !odd) {
        fail('The glyph winding cannot be represented without changing its holes.');
      }
    });
  } finally {
    context.restore();
  }
}
