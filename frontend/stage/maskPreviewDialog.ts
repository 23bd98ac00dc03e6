// "Preview layer mask…": a temporary mask over the editor's frame, rendered
// without touching the document or its history. Fixed mode shows the editor's
// frame with movie clips at their starting poses and buttons showing their Up
// artwork; stepped mode runs an independent presentation session tick by tick.
import { effect } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { keyAtFrame } from '../document/project';
import type { Layer, LayerMask, Project, Shape } from '../document/records';
import { cloneJson, contentStamp } from '../base/plainData';
import { createMaskPresentationSession, type MaskPhase, type MaskPresentationSession } from '../presentation/maskSession';
import { applyStageOpacityBindings } from '../motion/stageOpacity';
import { expandSymbolArtwork } from '../motion/symbolPlayback';
import { disposeLayerScene, prepareLayerScene, type LayerSceneToken } from './layerScenes';
import { prepareMaskPainter, type MaskPainter } from './maskPainter';
import { acquireMaskResources, createMaskResourceBank, type MaskResourceBank, type MaskResourceLease } from './maskResources';
import { PIXEL_BUDGET } from './scratchCanvas';

export const MASK_PREVIEW_CHANGED = 'Mask preview source or editor context changed. Reopen the preview.';

/** The layers a source may mask: those below it down to the lowest of the unbroken run in its folder, nearest first. */
export function maskTargetChoices(layers: readonly Layer[], sourceId: string): Layer[] {
  const index = layers.findIndex((layer) => layer.id === sourceId);
  if (index < 0) return [];
  const folder = layers[index].folderId;
  const out: Layer[] = [];
  for (let i = index - 1; i >= 0 && layers[i].folderId === folder; i -= 1) out.push(layers[i]);
  return out;
}

/** The temporary mask: the source over every layer from the first target up to the one below it, bottom first. */
export function maskRequest(layers: readonly Layer[], sourceId: string, firstTargetId: string): LayerMask {
  const source = layers.findIndex((layer) => layer.id === sourceId);
  const first = layers.findIndex((layer) => layer.id === firstTargetId);
  if (source < 0 || first < 0 || first >= source) throw new Error('Choose a source above a nonempty target run.');
  return { maskLayerId: sourceId, layerIds: layers.slice(first, source).map((layer) => layer.id) };
}

/** Per layer its artwork at the frame: opacity bindings evaluated, symbols expanded without clocks, buttons showing Up. */
export function fixedFrameArtwork(source: Project, frame: number): { layerId: string; shapes: Shape[] }[] {
  const project = applyStageOpacityBindings(source)(frame);
  const definitions = new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  return project.layers.map((layer) => {
    if (!layer.visible) return { layerId: layer.id, shapes: [] };
    const key = keyAtFrame(layer, frame);
    const shapes = expandSymbolArtwork(project, key.shapes, frame - key.frame, undefined, undefined, undefined, undefined, (instance) =>
      instance.symbolId === undefined ? undefined : definitions.get(instance.symbolId)?.buttonStates?.up,
    );
    return { layerId: layer.id, shapes };
  });
}

export interface MaskPreviewDialog {
  readonly element: HTMLDialogElement;
  close(message?: string): void;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, properties: Partial<HTMLElementTagNameMap[K]> = {}, ...children: (Node | string)[]): HTMLElementTagNameMap[K] {
  const node = Object.assign(document.createElement(tag), properties);
  node.append(...children);
  return node;
}

/** What the preview was opened over: the editor's document, frame and context at that moment. */
type EditorContext = ReturnType<typeof editorContextOf>;

function editorContextOf(state: EditorStore['state']) {
  return {
    document: state.document.value,
    revision: state.revision.value,
    history: state.history.value,
    frame: state.frame.value,
    layer: state.activeLayerId.value,
    scope: state.groupScope.value,
    busy: state.busy.value,
  };
}

const sameEditorContext = (state: EditorStore['state'], source: EditorContext): boolean =>
  state.document.value === source.document && state.revision.value === source.revision && state.history.value === source.history &&
  state.frame.value === source.frame && state.activeLayerId.value === source.layer && state.groupScope.value === source.scope &&
  state.busy.value === source.busy;

const option = (value: string, label: string) => element('option', { value, textContent: label });
const layerOption = (layer: Layer) => option(layer.id, layer.visible ? layer.name : `${layer.name} (hidden)`);

/** The dialog's elements: layer choices, the stepped-session controls, the actions, the status line and the preview area. */
function buildMaskPreviewView(layers: readonly Layer[], frame: number) {
  const sourceSelect = element('select', { ariaLabel: 'Mask source layer' }, option('', 'Choose source…'), ...layers.slice(1).map(layerOption));
  const targetSelect = element('select', { ariaLabel: 'First mask target layer', disabled: true }, option('', 'Choose first target…'));
  const steppedBox = element('input', { type: 'checkbox' });
  const readout = element('p', { className: 'mask-preview-tick' });
  const playButton = element('button', { type: 'button', textContent: 'Play mask preview', disabled: true });
  const stepButton = element('button', { type: 'button', textContent: 'Step mask presentation', disabled: true });
  const restartButton = element('button', { type: 'button', textContent: 'Restart mask session', disabled: true });
  const steppedControls = element(
    'div',
    { className: 'mask-preview-stepped', hidden: true },
    readout,
    element('div', { className: 'mask-preview-actions' }, playButton, stepButton, restartButton),
    element('p', { className: 'hint', textContent: 'Each tick is one frame at the document’s frame rate. Step advances one tick, Restart returns to the editor frame, Play steps in real time.' }),
  );
  const renderButton = element('button', { type: 'button', textContent: 'Render mask preview', disabled: true });
  const clearButton = element('button', { type: 'button', textContent: 'Clear mask preview', disabled: true });
  const closeButton = element('button', { type: 'button', textContent: 'Close' });
  const status = element('p', { className: 'mask-preview-status', textContent: 'Choose a source and the first layer in its target run.' });
  status.setAttribute('role', 'status');
  const area = element('div', { className: 'mask-preview-area' });
  const dialog = element(
    'dialog',
    { className: 'dialog mask-preview-dialog', ariaLabel: 'Preview layer mask' },
    element('h2', { textContent: 'Preview layer mask' }),
    element('p', {
      textContent: `Temporary alpha mask at frame ${frame + 1}. Targets run up to the layer directly below the source. Buttons use Up artwork. Fixed mode keeps movie starting poses; stepped mode uses a fresh independent session. No scripts run.`,
    }),
    element('label', {}, 'Mask source layer ', sourceSelect),
    element('label', {}, 'First mask target layer ', targetSelect),
    element('p', { className: 'hint', textContent: 'All target layers are in the source’s folder. A hidden or empty source hides its targets.' }),
    element('label', {}, steppedBox, ' Use stepped mask session'),
    steppedControls,
    element('div', { className: 'mask-preview-actions' }, renderButton, clearButton, closeButton),
    status,
    area,
  );
  return { dialog, sourceSelect, targetSelect, steppedBox, steppedControls, readout, playButton, stepButton, restartButton, renderButton, clearButton, closeButton, status, area };
}

/** One open preview: its view, the snapshot it renders and the resources, session and playback it holds. */
interface MaskPreview {
  view: ReturnType<typeof buildMaskPreviewView>;
  snapshot: Project;
  frame: number;
  validate(): void;
  open: boolean;
  bank?: MaskResourceBank;
  scene?: LayerSceneToken;
  painter?: MaskPainter;
  lease?: MaskResourceLease;
  preview?: HTMLCanvasElement;
  rendering?: AbortController;
  session?: MaskPresentationSession;
  playing?: ReturnType<typeof setTimeout>;
  isPlaying: boolean;
}

function showTick(preview: MaskPreview, phase: MaskPhase | undefined) {
  preview.view.readout.textContent = phase ? `Tick ${phase.tick} · Frame ${phase.frame + 1} · ${phase.seconds.toFixed(3)} s` : `Tick 0 · Frame ${preview.frame + 1} · 0.000 s`;
}

function pause(preview: MaskPreview) {
  preview.isPlaying = false;
  if (preview.playing !== undefined) clearTimeout(preview.playing);
  preview.playing = undefined;
}

function releaseSession(preview: MaskPreview) {
  pause(preview);
  preview.session?.dispose();
  preview.session = undefined;
}

function releaseRender(preview: MaskPreview) {
  preview.rendering?.abort();
  preview.rendering = undefined;
  preview.painter?.dispose();
  preview.painter = undefined;
  preview.lease?.release();
  preview.lease = undefined;
  if (preview.scene) disposeLayerScene(preview.scene);
  preview.scene = undefined;
}

function discardPreview(preview: MaskPreview) {
  releaseRender(preview);
  preview.preview?.remove();
  preview.preview = undefined;
}

function releaseBank(preview: MaskPreview) {
  preview.bank?.dispose();
  preview.bank = undefined;
}

function updateControls(preview: MaskPreview) {
  const { view } = preview;
  const ready = view.sourceSelect.value !== '' && view.targetSelect.value !== '';
  view.renderButton.disabled = !ready;
  view.renderButton.textContent = preview.rendering ? 'Restart mask preview' : 'Render mask preview';
  view.clearButton.disabled = !(preview.rendering || preview.preview || preview.bank);
  for (const button of [view.playButton, view.stepButton, view.restartButton]) button.disabled = !ready;
  view.playButton.textContent = preview.isPlaying ? 'Pause mask playback' : 'Play mask preview';
  view.steppedControls.hidden = !view.steppedBox.checked;
}

/** The stepped session's current, next or restarted tick, starting a session when none runs. */
function sessionPhase(preview: MaskPreview, tick: 'current' | 'step' | 'restart', check: () => void, used: (session: MaskPresentationSession) => void): MaskPhase {
  if (!preview.session) {
    const created: MaskPresentationSession = createMaskPresentationSession(preview.snapshot, preview.frame, {
      validate: () => {
        preview.validate();
        if (preview.session !== created) throw new Error('Mask presentation session changed.');
      },
    });
    preview.session = created;
  }
  const session = preview.session;
  used(session);
  check();
  const phase = tick === 'step' ? session.step() : tick === 'restart' ? session.restart() : session.current();
  showTick(preview, phase);
  return phase;
}

/** Paints the prepared mask into a new canvas over the document's background and shows it in place of the last one. */
function showPainted(preview: MaskPreview, painter: MaskPainter, check: () => void) {
  const { snapshot } = preview;
  const canvas = element('canvas', { width: snapshot.width, height: snapshot.height });
  const context = canvas.getContext('2d')!;
  painter.paint(context, check);
  context.globalCompositeOperation = 'destination-over';
  context.fillStyle = snapshot.background;
  context.fillRect(0, 0, snapshot.width, snapshot.height);
  canvas.setAttribute('aria-label', 'Layer mask preview');
  canvas.setAttribute('role', 'img');
  canvas.style.maxHeight = '55vh';
  canvas.style.maxWidth = '100%';
  canvas.style.objectFit = 'contain';
  preview.preview?.remove();
  preview.preview = canvas;
  preview.view.area.append(canvas);
}

/** Renders the editor frame (fixed mode) or the session's current, next or restarted tick (stepped mode); answers whether it succeeded. */
async function renderMask(preview: MaskPreview, tick: 'current' | 'step' | 'restart' = 'current'): Promise<boolean> {
  const { view, snapshot, validate } = preview;
  releaseRender(preview);
  const controller = new AbortController();
  preview.rendering = controller;
  const choice = [view.sourceSelect.value, view.targetSelect.value].join('\n');
  const stepped = view.steppedBox.checked;
  let sessionUsed: MaskPresentationSession | undefined;
  const check = () => {
    validate();
    if (controller.signal.aborted || [view.sourceSelect.value, view.targetSelect.value].join('\n') !== choice || view.steppedBox.checked !== stepped || (stepped && preview.session !== sessionUsed)) {
      throw new Error('Mask preview choices changed. Render again.');
    }
  };
  view.status.textContent = 'Preparing mask preview…';
  updateControls(preview);
  let succeeded = false;
  try {
    validate();
    if (4 * snapshot.width * snapshot.height > PIXEL_BUDGET) throw new Error('Mask working rasters exceed the shared 64-megapixel budget.');
    const request = maskRequest(snapshot.layers, view.sourceSelect.value, view.targetSelect.value);
    let frame = preview.frame;
    let resolve = fixedFrameArtwork;
    let phase: MaskPhase | undefined;
    if (stepped) {
      phase = sessionPhase(preview, tick, check, (session) => (sessionUsed = session));
      frame = phase.frame;
      const presented = phase.presentation.layers;
      resolve = () => presented.map((entry) => ({ layerId: entry.layerId, shapes: entry.shapes }));
    }
    check();
    const prepared = prepareLayerScene(snapshot, frame, [request], resolve, { validate: check });
    preview.scene = prepared;
    preview.bank ??= createMaskResourceBank(snapshot, { validate });
    const leased = await acquireMaskResources(preview.bank, prepared, controller.signal);
    preview.lease = leased;
    check();
    const painter = await prepareMaskPainter(prepared, { signal: controller.signal, resources: leased });
    preview.painter = painter;
    check();
    showPainted(preview, painter, check);
    view.status.textContent = phase ? `Mask preview ready at tick ${phase.tick}. Artwork and history are unchanged.` : 'Mask preview ready. Artwork and history are unchanged.';
    succeeded = true;
  } catch (error) {
    if (preview.rendering === controller) {
      preview.preview?.remove();
      preview.preview = undefined;
      view.status.textContent = error instanceof Error ? error.message : String(error);
    }
  } finally {
    if (preview.rendering === controller) preview.rendering = undefined;
    updateControls(preview);
  }
  return succeeded;
}

/** Plays the session: renders the current tick, then steps one tick per frame period without skipping. */
async function playMask(preview: MaskPreview) {
  preview.isPlaying = true;
  updateControls(preview);
  let tick: 'current' | 'step' = 'current';
  while (preview.isPlaying && preview.open) {
    const begin = performance.now();
    const ok = await renderMask(preview, tick);
    if (!ok || !preview.isPlaying || !preview.open) break;
    tick = 'step';
    const period = 1000 / preview.snapshot.fps;
    const took = performance.now() - begin;
    const wait = took > period ? period : period - took;
    await new Promise<void>((resume) => {
      preview.playing = setTimeout(() => {
        preview.playing = undefined;
        resume();
      }, wait);
    });
  }
  pause(preview);
  updateControls(preview);
}

/** The layer choices, the stepped switch and the action buttons. */
function wireControls(preview: MaskPreview) {
  const { view } = preview;
  const layers = preview.snapshot.layers;
  view.sourceSelect.addEventListener('change', () => {
    pause(preview);
    discardPreview(preview);
    view.targetSelect.replaceChildren(option('', 'Choose first target…'), ...maskTargetChoices(layers, view.sourceSelect.value).reverse().map(layerOption));
    view.targetSelect.disabled = view.sourceSelect.value === '';
    view.status.textContent = view.sourceSelect.value === '' ? 'Choose a source and the first layer in its target run.' : 'Choose the first target layer. All layers through the one below the source are included.';
    updateControls(preview);
  });
  view.targetSelect.addEventListener('change', () => {
    pause(preview);
    discardPreview(preview);
    view.status.textContent = view.targetSelect.value === '' ? 'Choose the first target layer. All layers through the one below the source are included.' : 'Ready to render. These choices are temporary.';
    updateControls(preview);
  });
  view.steppedBox.addEventListener('change', () => {
    releaseSession(preview);
    discardPreview(preview);
    showTick(preview, undefined);
    view.status.textContent = view.steppedBox.checked
      ? 'A fresh session starts at the editor frame. Step advances one tick; Render retries the current tick.'
      : 'Fixed-frame preview restored. Movie poses stay at their start.';
    updateControls(preview);
  });
  view.playButton.addEventListener('click', () => {
    if (preview.isPlaying) {
      pause(preview);
      updateControls(preview);
    } else void playMask(preview);
  });
  view.stepButton.addEventListener('click', () => {
    pause(preview);
    void renderMask(preview, 'step');
  });
  view.restartButton.addEventListener('click', () => {
    pause(preview);
    void renderMask(preview, 'restart');
  });
  view.renderButton.addEventListener('click', () => {
    pause(preview);
    void renderMask(preview);
  });
  view.clearButton.addEventListener('click', () => {
    releaseSession(preview);
    showTick(preview, undefined);
    discardPreview(preview);
    releaseBank(preview);
    view.status.textContent = 'Preview cleared. Choose layers and render again.';
    updateControls(preview);
  });
}

/**
 * Opens the dialog over `host` for the store's document at its current frame.
 * `onClosed` receives the message when a change of the editor closed it.
 */
export function openMaskPreviewDialog(store: EditorStore, host: HTMLElement = document.body, onClosed?: (message: string) => void): MaskPreviewDialog {
  const state = store.state;
  const source = editorContextOf(state);
  const snapshot = cloneJson(source.document);
  const stamp = contentStamp(snapshot);
  const validate = () => {
    if (!preview.open) throw new Error('Mask preview closed.');
    if (!sameEditorContext(state, source)) throw new Error(MASK_PREVIEW_CHANGED);
    if (contentStamp(snapshot) !== stamp) throw new Error('Mask preview snapshot changed.');
  };
  const view = buildMaskPreviewView(snapshot.layers, source.frame);
  const { dialog } = view;
  host.append(dialog);
  dialog.showModal();
  const preview: MaskPreview = { view, snapshot, frame: source.frame, validate, open: true, isPlaying: false };
  showTick(preview, undefined);

  const onVisibility = () => {
    if (document.visibilityState !== 'hidden' || !preview.isPlaying) return;
    pause(preview);
    releaseRender(preview);
    view.status.textContent = 'Mask playback paused. The sampled tick is retained; Render or Play retries it.';
    updateControls(preview);
  };
  document.addEventListener('visibilitychange', onVisibility);
  wireControls(preview);

  const close = (message?: string) => {
    if (!preview.open) return;
    preview.open = false;
    stopWatching();
    document.removeEventListener('visibilitychange', onVisibility);
    releaseSession(preview);
    discardPreview(preview);
    releaseBank(preview);
    dialog.close();
    dialog.remove();
    if (message) onClosed?.(message);
  };
  view.closeButton.addEventListener('click', () => close());
  dialog.addEventListener('cancel', () => close());
  let first = true;
  const stopWatching = effect(() => {
    void state.document.value;
    void state.revision.value;
    void state.frame.value;
    if (first) {
      first = false;
      return;
    }
    try {
      validate();
    } catch (error) {
      queueMicrotask(() => close(error instanceof Error ? error.message : String(error)));
    }
  });
  return { element: dialog, close };
}
