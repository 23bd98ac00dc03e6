// The shape hints editor of a live shape tween: the artwork pair whose hints
// are edited (from a list or picked on the start frame's artwork), the typed
// node pairs (typed, or picked anchor by anchor on a copy of the stage), a
// preview of the tween's middle frame, and applying the previewed hints as
// one edit. Refusals stay in the dialog's alert line.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Asset, ContourPoint, Point, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { shapeMatrix } from '../geometry/shapeMatrix';
import { shapeListBounds } from '../stage/paintItems';
import { drawShape } from '../stage/renderShape';
import {
  applyShapeHints,
  openShapeHints,
  previewShapeHints,
  shapeHintPairLabel,
  shapeHintSettings,
  shapeHintsMiddleFrame,
  storedShapeHints,
} from '../timeline/shapeHints';
import { timelineView } from '../timeline/timelineState';
import { Dialog, Feedback } from './dialogs';
import type { ShellState } from './shellState';

/** Where artwork in stage space lands on a canvas: scale, then offset. */
interface Placement {
  scale: number;
  dx: number;
  dy: number;
}

function fitPlacement(shapes: readonly Shape[], width: number, height: number): Placement | undefined {
  const bounds = shapeListBounds(shapes, 4);
  if (!bounds) return undefined;
  const w = Math.max(1, bounds.right - bounds.left);
  const h = Math.max(1, bounds.bottom - bounds.top);
  const scale = Math.min(width / w, height / h);
  return { scale, dx: -bounds.left * scale, dy: -bounds.top * scale };
}

function paint(canvas: HTMLCanvasElement | null, shapes: readonly Shape[], placement: Placement | undefined, assets: readonly Asset[], dx = 0): void {
  const context = canvas?.getContext('2d');
  if (!context || !placement) return;
  context.setTransform(placement.scale, 0, 0, placement.scale, placement.dx + dx, placement.dy);
  for (const shape of shapes) drawShape(context, shape, assets);
  context.setTransform(1, 0, 0, 1, 0, 0);
}

/** The contours of a path or polygon with each anchor in stage space. */
function anchorRings(shape: Shape): Point[][] {
  const rings: ContourPoint[][] = shape.kind === 'polygon' ? (shape.contours ?? []) : shape.nodes ? [shape.nodes] : [];
  const [a, b, c, d, e, f] = shapeMatrix(shape);
  return rings.map((ring) => ring.map((node) => ({ x: a * node.x + c * node.y + e, y: b * node.x + d * node.y + f })));
}

/** The interior anchors a hint may name: every anchor but the first (and, on an open path, the last). */
function interiorAnchors(shape: Shape): { contour: number; index: number; at: Point }[] {
  const closed = shape.kind === 'polygon' || shape.closed === true;
  return anchorRings(shape).flatMap((ring, contour) =>
    ring.flatMap((at, index) => (index === 0 || (!closed && index === ring.length - 1) ? [] : [{ contour, index, at }])),
  );
}

/** The hint text with one more pair appended to a contour's list. */
function withPair(text: string, contour: number, source: number, target: number): string {
  const contours = text.trim() === '' ? [] : text.split(';').map((part) => part.trim());
  while (contours.length <= contour) contours.push('');
  contours[contour] = contours[contour] === '' ? `${source}:${target}` : `${contours[contour]}, ${source}:${target}`;
  return contours.join('; ');
}

const PICK_WIDTH = 400;
const PICK_HEIGHT = 220;

export function ShapeHintsDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const store = shell.current.value;
  const opened = useRef(
    (() => {
      const cell = timelineView(store).shapeHints.value;
      return cell ? openShapeHints(store, cell.layerId, cell.frame) : null;
    })(),
  ).current;
  const [pairIndex, setPairIndex] = useState(0);
  const pair = opened?.showPairs ? opened.pairs[pairIndex] : undefined;
  const [text, setText] = useState(() => (opened ? storedShapeHints(opened.tween, opened.pairs[0] && opened.showPairs ? { sourceId: opened.pairs[0].source.id } : undefined) : ''));
  const current = useRef(text);
  current.current = text;
  const [previewed, setPreviewed] = useState<{ text: string; pairIndex: number; shapes: Shape[] } | null>(null);
  const [error, setError] = useState('');
  const [mode, setMode] = useState<'hints' | 'anchors'>('hints');
  const [picking, setPicking] = useState(false);
  const [pendingAnchor, setPendingAnchor] = useState<{ contour: number; index: number } | null>(null);
  const previewCanvas = useRef<HTMLCanvasElement>(null);
  const pickCanvas = useRef<HTMLCanvasElement>(null);
  const anchorCanvas = useRef<HTMLCanvasElement>(null);
  const assets = opened?.source.document.assets ?? [];
  const startShapes = opened?.tween.startKey.shapes ?? [];
  const pickPlacement = fitPlacement(startShapes, PICK_WIDTH, PICK_HEIGHT);
  const stage = opened ? { width: opened.source.document.width, height: opened.source.document.height } : { width: 1, height: 1 };
  const half = Math.min(200 / stage.width, PICK_HEIGHT / stage.height);
  const anchorPlacement: Placement = { scale: half, dx: 0, dy: 0 };
  const endpoint = pair ?? (opened && opened.pairs.length > 0 ? opened.pairs[0] : undefined);

  useEffect(() => {
    if (previewed) paint(previewCanvas.current, previewed.shapes, fitPlacement(previewed.shapes, PICK_WIDTH, PICK_HEIGHT), assets);
  }, [previewed, mode]);
  useEffect(() => {
    if (picking) paint(pickCanvas.current, startShapes, pickPlacement, assets);
  }, [picking, mode]);
  useEffect(() => {
    const canvas = anchorCanvas.current;
    const context = canvas?.getContext('2d');
    if (mode !== 'anchors' || !canvas || !context || !endpoint) return;
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.strokeStyle = '#888888';
    context.strokeRect(0.5, 0.5, stage.width * half - 1, stage.height * half - 1);
    context.strokeRect(200.5, 0.5, stage.width * half - 1, stage.height * half - 1);
    paint(canvas, [endpoint.source], anchorPlacement, assets);
    paint(canvas, [endpoint.target], anchorPlacement, assets, 200);
    context.font = '10px sans-serif';
    const mark = (shape: Shape, dx: number, colour: string) => {
      for (const anchor of interiorAnchors(shape)) {
        const x = anchor.at.x * half + dx;
        const y = anchor.at.y * half;
        const chosen = dx === 0 && pendingAnchor?.contour === anchor.contour && pendingAnchor.index === anchor.index;
        context.fillStyle = chosen ? '#d00000' : colour;
        context.fillRect(x - 3, y - 3, 6, 6);
        context.fillText(String(anchor.index), x + 4, y - 4);
      }
    };
    mark(endpoint.source, 0, '#0050d0');
    mark(endpoint.target, 200, '#c06000');
  }, [mode, pairIndex, pendingAnchor]);

  if (!opened) return null;
  const { source, tween, pairs, showPairs } = opened;
  const close = () => {
    timelineView(store).shapeHints.value = null;
    onClose();
  };
  const edit = (next: string) => {
    current.current = next;
    setText(next);
    if (previewed && next !== previewed.text) setError('');
  };
  const choosePair = (index: number) => {
    setPairIndex(index);
    setPendingAnchor(null);
    edit(storedShapeHints(tween, { sourceId: pairs[index].source.id }));
  };
  const preview = () => {
    try {
      const result = previewShapeHints(source.document, tween.layer.id, shapeHintSettings(tween.span, text, pair));
      setPreviewed({ text, pairIndex, shapes: result.shapes });
      setError('');
    } catch (reason) {
      setPreviewed(null);
      setError(reason instanceof Error ? reason.message : String(reason));
    }
  };
  const previewCurrent = previewed !== null && previewed.text === text && previewed.pairIndex === pairIndex;
  const apply = () => {
    if (shell.current.value !== store) {
      setError('The original layer or timeline changed. Reopen tween conversion.');
      return;
    }
    const message = applyShapeHints(store, source, tween.layer.id, shapeHintSettings(tween.span, text, pair), previewCurrent ? previewed.text : '', () => current.current);
    if (message !== '') setError(message);
    else close();
  };
  const pickPair = (event: MouseEvent) => {
    if (!pickPlacement) return;
    const box = (event.currentTarget as HTMLCanvasElement).getBoundingClientRect();
    const point = { x: (event.clientX - box.left - pickPlacement.dx) / pickPlacement.scale, y: (event.clientY - box.top - pickPlacement.dy) / pickPlacement.scale };
    const hit = [...startShapes].reverse().find((shape) => hitTestShape(shape, point, 4 / pickPlacement.scale));
    const index = hit ? pairs.findIndex((entry) => entry.source.id === hit.id) : -1;
    if (index >= 0) choosePair(index);
  };
  const pickAnchor = (event: MouseEvent) => {
    if (!endpoint) return;
    const box = (event.currentTarget as HTMLCanvasElement).getBoundingClientRect();
    const x = event.clientX - box.left;
    const y = event.clientY - box.top;
    const onStart = x < 200;
    const shape = onStart ? endpoint.source : endpoint.target;
    const nearest = interiorAnchors(shape)
      .map((anchor) => ({ anchor, distance: (anchor.at.x * half + (onStart ? 0 : 200) - x) ** 2 + (anchor.at.y * half - y) ** 2 }))
      .filter((entry) => entry.distance <= 64)
      .sort((a, b) => a.distance - b.distance)[0]?.anchor;
    if (!nearest) return;
    if (onStart) setPendingAnchor({ contour: nearest.contour, index: nearest.index });
    else if (pendingAnchor && pendingAnchor.contour === nearest.contour) {
      edit(withPair(current.current, nearest.contour, pendingAnchor.index, nearest.index));
      setPendingAnchor(null);
    }
  };
  const middle = shapeHintsMiddleFrame(tween.span);
  return (
    <Dialog
      kind="shape-hints-dialog"
      title="Edit shape hints"
      focus=".shape-hints-text"
      onClose={close}
      footer={
        <>
          <button type="button" onClick={preview}>
            Preview shape hints
          </button>
          <button type="button" disabled={!previewCurrent} onClick={apply}>
            Apply shape hints
          </button>
          <button type="button" onClick={close}>
            Cancel
          </button>
        </>
      }
    >
      <p class="shape-hints-tween">{`${tween.layer.name} · Frames ${tween.span.start + 1}-${tween.span.end + 1}`}</p>
      {mode === 'anchors' && endpoint ? (
        <div class="shape-hints-anchors">
          <canvas
            ref={anchorCanvas}
            class="shape-hints-stage"
            role="img"
            aria-label="Shape hint endpoint artwork"
            width={400}
            height={Math.max(1, Math.round(stage.height * half))}
            onClick={(event) => pickAnchor(event as unknown as MouseEvent)}
          />
          <p class="hint">{pendingAnchor ? `Start anchor ${pendingAnchor.index}: pick its end anchor on the right.` : 'Pick a start anchor on the left, then its end anchor on the right.'}</p>
          <button type="button" onClick={() => setMode('hints')}>
            Return to shape hints
          </button>
        </div>
      ) : (
        <form
          class="shape-hints-form"
          onSubmit={(event) => {
            event.preventDefault();
            preview();
          }}
        >
          {showPairs && (
            <>
              <label class="field">
                <span>Artwork pair</span>
                <select class="shape-hints-pair" value={String(pairIndex)} onChange={(event) => choosePair(Number(event.currentTarget.value))}>
                  {pairs.map((entry, index) => (
                    <option key={entry.source.id} value={String(index)}>
                      {shapeHintPairLabel(entry, index)}
                    </option>
                  ))}
                </select>
              </label>
              <button type="button" aria-pressed={picking} onClick={() => setPicking(!picking)}>
                Pick from start frame
              </button>
              {picking && pickPlacement && (
                <canvas
                  ref={pickCanvas}
                  class="shape-hints-pick"
                  role="img"
                  aria-label={`Frame ${tween.span.start + 1} artwork`}
                  width={PICK_WIDTH}
                  height={PICK_HEIGHT}
                  onClick={(event) => pickPair(event as unknown as MouseEvent)}
                />
              )}
            </>
          )}
          <button type="button" disabled={!endpoint} onClick={() => setMode('anchors')}>
            Pick anchors on stage
          </button>
          <label class="field">
            <span>Node pairs</span>
            <input class="shape-hints-text" type="text" placeholder="1:2, 3:4" value={text} onInput={(event) => edit(event.currentTarget.value)} />
          </label>
          {previewed && (
            <figure class="shape-hints-preview">
              <canvas ref={previewCanvas} role="img" aria-label="Shape tween midpoint" width={PICK_WIDTH} height={PICK_HEIGHT} />
              <figcaption>{`Frame ${middle + 1}`}</figcaption>
            </figure>
          )}
          {previewed && !previewCurrent && <p class="hint">Shape hints changed. Preview again.</p>}
        </form>
      )}
      <Feedback error={error} />
    </Dialog>
  );
}
