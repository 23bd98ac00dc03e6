// The painter of Test live movie: each state's layer scene is drawn with its
// masks from bitmaps and fonts leased once per scene from a shared resource
// bank, into an off-screen canvas of the document size that is then copied
// onto the visible canvas.
import { isRegisteredSnapshot, isThenable, snapshotListChanges } from '../base/plainData';
import type { Project, Shape } from '../document/records';
import { drawLayersWithMasks } from './layerMasks';
import { useLayerScene, type LayerSceneToken, type SceneLayer } from './layerScenes';
import type { LiveMoviePlayer, LiveMovieState } from './liveMoviePlayer';
import { acquireMaskResources, createMaskResourceBank, type MaskResourceLease } from './maskResources';
import { drawRenderShape, pathFor, toRenderShape, wrapTextLines } from './renderShape';
import { isRetainable, RetainedFrame } from './retainedFrame';
import { createScratchCanvas, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';

/** Frozen shape lists whose every shape can be repainted by its own box. */
const retainableLists = new WeakSet<object>();

/**
 * True when every shape of the list can be repainted by its own box. A frozen
 * list is remembered, and one made from a remembered list with a few shapes
 * replaced is proven by reading the replaced shapes.
 */
function allRetainable(shapes: readonly Shape[]): boolean {
  if (retainableLists.has(shapes)) return true;
  const change = snapshotListChanges(shapes);
  const proven = change && retainableLists.has(change.base) ? change.changed.every((index) => isRetainable(shapes[index])) : shapes.every(isRetainable);
  if (proven && isRegisteredSnapshot(shapes)) retainableLists.add(shapes);
  return proven;
}

/** The shapes of the visible layers in paint order when every one of them can be repainted by its own box. */
function retainableShapes(layers: readonly SceneLayer[]): readonly Shape[] | undefined {
  const shown = layers.filter((layer) => layer.visible && layer.shapes.length > 0);
  if (!shown.every((layer) => allRetainable(layer.shapes))) return undefined;
  // One layer's frozen list serves as it is; with several, the first is copied at once and the others appended.
  // The copy concatenates it onto an empty list: spreading a frozen list goes item by item in the desktop's engine.
  if (shown.length === 1) return shown[0].shapes;
  let out: Shape[] = [];
  for (const { shapes } of shown) {
    if (out.length === 0) out = ([] as Shape[]).concat(shapes);
    else for (let index = 0; index < shapes.length; index += 1) out.push(shapes[index]);
  }
  return out;
}

export interface LiveMovieRenderer {
  /** Leases the state's resources; `check` runs before and after every wait. */
  prepare(state: LiveMovieState, check: () => unknown): Promise<void>;
  check(state: LiveMovieState): void;
  publish(canvas: HTMLCanvasElement, state: LiveMovieState): void;
  cancel(): void;
  dispose(): void;
}

const READINESS_MS = 60_000;
const PHASE_CHANGED = 'Live movie native phase changed.';

interface Lease {
  state: LiveMovieState;
  scene: LayerSceneToken;
  resources: MaskResourceLease;
}

/**
 * The renderer of one player. `validate` is the caller's view check;
 * `onInvalid` is called when a lease is revoked after it was ready (the
 * caller then renders its current state again).
 */
export function createLiveMovieRenderer(project: Project, player: LiveMoviePlayer, validate: () => unknown, onInvalid: () => void): LiveMovieRenderer {
  const bank = createMaskResourceBank(project);
  let lease: Lease | undefined;
  let preparing: AbortController | undefined;
  let admitting = false;
  let disposed = false;
  /** The surface that keeps the last retained frame, and what it shows. */
  let kept: ScratchCanvas | undefined;
  const retained = new RetainedFrame();

  const drop = () => {
    const held = lease;
    lease = undefined;
    held?.resources.release();
  };

  const cancel = () => {
    preparing?.abort(new Error('Live movie rendering cancelled.'));
    preparing = undefined;
    drop();
  };

  /** The caller's view, the preparation's own check and the player agree that `state` is current. */
  const admit = (state: LiveMovieState, check: () => unknown, signal: AbortSignal) => {
    if (admitting) throw new Error('Live movie native admission cannot reenter.');
    admitting = true;
    try {
      signal.throwIfAborted();
      if (isThenable(validate()) || isThenable(check())) throw new Error('Live movie native admission must be synchronous.');
      try {
        player.assertCurrent(state);
      } catch {
        throw new Error(PHASE_CHANGED);
      }
      signal.throwIfAborted();
    } finally {
      admitting = false;
    }
  };

  const check = (state: LiveMovieState) => {
    const held = lease;
    if (!held || held.state !== state) throw new Error('Live movie resources are not ready.');
    try {
      held.resources.check();
      player.assertCurrent(state);
    } catch {
      throw new Error('Live movie native phase changed after admission.');
    }
  };

  return {
    async prepare(state, check) {
      if (disposed) throw new Error('Live movie renderer is disposed.');
      cancel();
      const controller = new AbortController();
      preparing = controller;
      const timer = setTimeout(() => controller.abort(new Error('Live movie readiness timed out.')), READINESS_MS);
      try {
        admit(state, check, controller.signal);
        const scene = player.scene(state);
        const resources = await acquireMaskResources(bank, scene, controller.signal);
        try {
          admit(state, check, controller.signal);
          resources.admit(project.width, project.height);
        } catch (error) {
          resources.release();
          throw error;
        }
        lease = { state, scene, resources };
        resources.listen(() => {
          if (lease?.resources !== resources) return;
          cancel();
          onInvalid();
        });
      } catch (error) {
        throw controller.signal.aborted && controller.signal.reason instanceof Error ? controller.signal.reason : error;
      } finally {
        clearTimeout(timer);
        if (preparing === controller) preparing = undefined;
      }
    },
    check,
    publish(canvas, state) {
      check(state);
      const held = lease as Lease;
      const width = project.width;
      const height = project.height;
      let surface: ScratchCanvas | undefined;
      try {
        const images = held.resources.images;
        useLayerScene(held.scene, (data) => {
          const reserved = held.resources.pixels + (data.masks.length > 0 ? width * height : 0);
          const paint = (layerContext: Context2D, shape: Shape) => {
            const render = toRenderShape(shape);
            const image = render.bitmap ? images.get(render.bitmap.assetId) : undefined;
            drawRenderShape(layerContext, render, wrapTextLines, image, undefined, pathFor(render), undefined, undefined, reserved);
          };
          const fill = (target: Context2D) => {
            target.fillStyle = project.background;
            target.fillRect(0, 0, width, height);
          };
          const shapes = data.masks.length === 0 ? retainableShapes(data.layers) : undefined;
          if (shapes) {
            // Without masks, effects, text or bitmaps the frame is kept on a surface of its own and repainted where it changed.
            kept ??= createScratchCanvas(width, height);
            const target = scratchContext(kept);
            retained.paint(target, { width, height, view: target.getTransform(), background: project.background }, shapes, (each) => {
              each.save();
              each.setTransform(1, 0, 0, 1, 0, 0);
              each.clearRect(0, 0, width, height);
              each.restore();
              fill(each);
            }, paint);
            return;
          }
          retained.forget();
          let context: Context2D | null = null;
          try {
            surface = createScratchCanvas(width, height);
            context = (surface as HTMLCanvasElement).getContext('2d') as Context2D | null;
          } catch {
            context = null;
          }
          if (!context) throw new Error('Live movie canvas is unavailable.');
          const target = context;
          fill(target);
          const byId = new Map(data.layers.map((layer) => [layer.layerId, layer.shapes]));
          drawLayersWithMasks(
            target,
            data.layers.map((layer) => ({ id: layer.layerId, visible: layer.visible })),
            data.masks,
            (layerContext, layerId) => {
              for (const shape of byId.get(layerId) ?? []) paint(layerContext, shape);
            },
            reserved,
          );
        });
        if (canvas.width !== width) canvas.width = width;
        if (canvas.height !== height) canvas.height = height;
        const output = canvas.getContext('2d');
        if (!output) throw new Error('Live movie output canvas is unavailable.');
        output.drawImage((surface ?? kept) as CanvasImageSource, 0, 0);
      } catch (error) {
        retained.forget();
        throw error;
      } finally {
        releaseCanvas(surface);
      }
    },
    cancel,
    dispose() {
      if (disposed) return;
      disposed = true;
      cancel();
      bank.dispose();
      retained.forget();
      releaseCanvas(kept);
      kept = undefined;
    },
  };
}
