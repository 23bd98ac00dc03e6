// Fills attached to lines of merge-mode artwork: a fill whose boundary runs
// along a line shares the line's anchors. When the line is reshaped, the
// attached fill's anchors that lay on the old line's anchors move to the new
// ones (with the handles they shared), so the fill keeps following the line.
import { cloneJson } from '../base/plainData';
import type { ContourPoint, Point, Shape } from '../document/records';
import { editableRings } from './nodeEditing';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from './shapeMatrix';

const WORK_LIMIT = 1_000_000;
/** Anchors closer than this (document units) are one anchor. */
const TOLERANCE = 1e-7;

export interface AttachedFills {
  /** The ids of the fills attached to the edited lines. */
  readonly ids: readonly string[];
  /** The attached fills reshaped to follow the edited lines (`edited` replaces the lines by id). */
  prepare(edited: readonly Shape[]): Shape[];
}

interface DocumentAnchor {
  at: Point;
  in?: Point;
  out?: Point;
}

const takesPart = (shape: Shape) => shape.drawingMode !== undefined && shape.drawingMode !== 'object';
const near = (a: Point, b: Point) => Math.abs(a.x - b.x) <= TOLERANCE && Math.abs(a.y - b.y) <= TOLERANCE;

function isSource(shape: Shape, unstrokedClosed: boolean): boolean {
  if (!takesPart(shape)) return false;
  if (shape.strokeWidth !== 0) return true;
  return unstrokedClosed && (shape.closed === true || shape.kind === 'polygon' || shape.kind === 'rectangle' || shape.kind === 'ellipse');
}

/** The anchors of every ring of an item in document coordinates, ring by ring. */
function documentRings(shape: Shape): DocumentAnchor[][] {
  const m = shapeMatrix(shape);
  return editableRings(shape).map((ring) =>
    ring.map((point) => {
      const anchor: DocumentAnchor = { at: applyMatrix(m, point) };
      if (point.in) anchor.in = applyMatrix(m, point.in);
      if (point.out) anchor.out = applyMatrix(m, point.out);
      return anchor;
    }),
  );
}

/** A closed item that paints its fill. */
const hasFill = (shape: Shape) =>
  shape.fillEnabled !== false && (shape.closed === true || shape.contours !== undefined || shape.kind === 'polygon') && editableRings(shape).some((ring) => ring.length > 0);

/**
 * The fills of the key attached to the edited lines: merge-mode items with a
 * fill that share an anchor with one of them. Only items whose drawing mode
 * is not "object" take part.
 */
export function linkAttachedFills(items: readonly Shape[], lineIds: readonly string[], unstrokedClosed = false): AttachedFills {
  let work = 0;
  const step = (count = 1) => {
    work += count;
    if (work > WORK_LIMIT) throw new Error('Attached fill boundary work limit reached.');
  };
  const lines = lineIds.map((id) => {
    const matches = items.filter((shape) => shape.id === id);
    if (matches.length !== 1) throw new Error('Attached line changed.');
    return matches[0];
  });
  const sources = lines.filter((line) => isSource(line, unstrokedClosed));
  const sourceIds = new Set(sources.map((line) => line.id));
  const oldRings = new Map(sources.map((line) => [line.id, documentRings(line)]));
  const oldAnchors = [...oldRings.values()].flat(2);
  const fills = items.filter((shape) => !sourceIds.has(shape.id) && !lineIds.includes(shape.id) && takesPart(shape) && hasFill(shape));
  const attached = fills.filter((fill) =>
    documentRings(fill).some((ring) =>
      ring.some((anchor) => {
        step(oldAnchors.length);
        return oldAnchors.some((old) => near(old.at, anchor.at));
      }),
    ),
  );
  const ids = attached.map((fill) => fill.id);
  return Object.freeze({
    ids: Object.freeze(ids),
    prepare(edited: readonly Shape[]): Shape[] {
      if (attached.length === 0) return [];
      // Where each old anchor of the edited lines goes, with its old and new handles.
      const moves: { from: DocumentAnchor; to: DocumentAnchor }[] = [];
      for (const line of sources) {
        const replaced = edited.filter((shape) => shape.id === line.id);
        if (replaced.length !== 1) throw new Error('Attached line changed.');
        const before = oldRings.get(line.id)!;
        const after = documentRings(replaced[0]);
        if (after.length !== before.length || after.some((ring, index) => ring.length !== before[index].length)) throw new Error('Attached line topology changed.');
        before.forEach((ring, r) => ring.forEach((from, i) => moves.push({ from, to: after[r][i] })));
      }
      const changed: Shape[] = [];
      for (const fill of attached) {
        const m = shapeMatrix(fill);
        const det = m[0] * m[3] - m[1] * m[2];
        if (!m.every(Number.isFinite) || !Number.isFinite(det) || det === 0) throw new Error('Attached fill transform cannot be inverted.');
        const local = (p: Point) => {
          const q = applyInverseMatrix(m, p);
          if (!Number.isFinite(q.x) || !Number.isFinite(q.y)) throw new Error('Attached fill exceeds finite geometry.');
          return q;
        };
        const result = cloneJson(fill);
        let moved = false;
        for (const ring of editableRings(result)) {
          ring.forEach((point: ContourPoint, index) => {
            const at = applyMatrix(m, point);
            let target: { from: DocumentAnchor; to: DocumentAnchor } | undefined;
            for (const move of moves) {
              step();
              if (!near(move.from.at, at)) continue;
              if (target && !near(target.to.at, move.to.at)) throw new Error('Attached boundary edits disagree.');
              target ??= move;
            }
            if (!target) return;
            const dx = target.to.at.x - at.x;
            const dy = target.to.at.y - at.y;
            const next: ContourPoint = { ...point, ...local(target.to.at) };
            for (const side of ['in', 'out'] as const) {
              const handle = point[side];
              if (!handle) continue;
              const document = applyMatrix(m, handle);
              // A handle shared with the line takes the line's new handle on either side; others move with the anchor.
              const shared = [target.from.in && near(target.from.in, document) ? target.to.in : undefined, target.from.out && near(target.from.out, document) ? target.to.out : undefined].find(Boolean);
              next[side] = local(shared ?? { x: document.x + dx, y: document.y + dy });
            }
            if (JSON.stringify(next) !== JSON.stringify(point)) moved = true;
            ring[index] = next;
          });
        }
        if (moved) changed.push(result);
      }
      return changed;
    },
  });
}
