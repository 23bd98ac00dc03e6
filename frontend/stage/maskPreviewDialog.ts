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

/**
 * Opens the dialog over `host` for the store's document at its current frame.
 * `onClosed` receives the message when a change of the editor closed it.
 */
export function openMaskPreviewDialog(store: EditorStore, host: HTMLElement = document.body, onClosed?: (message: string) => void): MaskPreviewDialog {
  const state = store.state;
  const source = {
    document: state.document.value,
    revision: state.revision.value,
    history: state.history.value,
    frame: state.frame.value,
    layer: state.activeLayerId.value,
    scope: state.groupScope.value,
    busy: state.busy.value,
  };
  const snapshot = cloneJson(source.document);
  const stamp = contentStamp(snapshot);
  let open = true;
  const validate = () => {
    if (!open) throw new Error('Mask preview closed.');
    const same =
      state.document.value === source.document && state.revision.value === source.revision && state.history.value === source.history &&
      state.frame.value === source.frame && state.activeLayerId.value === source.layer && state.groupScope.value === source.scope &&
      state.busy.value === source.busy;
    if (!same) throw new Error(MASK_PREVIEW_CHANGED);
    if (contentStamp(snapshot) !== stamp) throw new Error('Mask preview snapshot changed.');
  };
  const layers = snapshot.layers;
  const option = (value: string, label: string) => element('option', { value, textContent: label });
  const sourceSelect = element('select', { ariaLabel: 'Mask source layer' }, option('', 'Choose source…'), ...layers.slice(1).map((layer) => option(layer.id, layer.visible ? layer.name : `${layer.name} (hidden)`)));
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
      textContent: `Temporary alpha mask at frame ${source.frame + 1}. Targets run up to the layer directly below the source. Buttons use Up artwork. Fixed mode keeps movie starting poses; stepped mode uses a fresh independent session. No scripts run.`,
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
  host.append(dialog);
  dialog.showModal();

  let bank: MaskResourceBank | undefined;
  let scene: LayerSceneToken | undefined;
  let painter: MaskPainter | undefined;
  let lease: MaskResourceLease | undefined;
  let preview: HTMLCanvasElement | undefined;
  let rendering: AbortController | undefined;
  let session: MaskPresentationSession | undefined;
  let playing: ReturnType<typeof setTimeout> | undefined;
  let isPlaying = false;

  const showTick = (phase: MaskPhase | undefined) => {
    readout.textContent = phase ? `Tick ${phase.tick} · Frame ${phase.frame + 1} · ${phase.seconds.toFixed(3)} s` : `Tick 0 · Frame ${source.frame + 1} · 0.000 s`;
  };
  showTick(undefined);
  const pause = () => {
    isPlaying = false;
    if (playing !== undefined) clearTimeout(playing);
    playing = undefined;
  };
  const releaseSession = () => {
    pause();
    session?.dispose();
    session = undefined;
  };

  const releaseRender = () => {
    rendering?.abort();
    rendering = undefined;
    painter?.dispose();
    painter = undefined;
    lease?.release();
    lease = undefined;
    if (scene) disposeLayerScene(scene);
    scene = undefined;
  };
  const discardPreview = () => {
    releaseRender();
    preview?.remove();
    preview = undefined;
  };
  const updateControls = () => {
    const ready = sourceSelect.value !== '' && targetSelect.value !== '';
    renderButton.disabled = !ready;
    renderButton.textContent = rendering ? 'Restart mask preview' : 'Render mask preview';
    clearButton.disabled = !(rendering || preview || bank);
    for (const button of [playButton, stepButton, restartButton]) button.disabled = !ready;
    playButton.textContent = isPlaying ? 'Pause mask playback' : 'Play mask preview';
    steppedControls.hidden = !steppedBox.checked;
  };

  sourceSelect.addEventListener('change', () => {
    pause();
    discardPreview();
    targetSelect.replaceChildren(option('', 'Choose first target…'), ...maskTargetChoices(layers, sourceSelect.value).reverse().map((layer) => option(layer.id, layer.visible ? layer.name : `${layer.name} (hidden)`)));
    targetSelect.disabled = sourceSelect.value === '';
    status.textContent = sourceSelect.value === '' ? 'Choose a source and the first layer in its target run.' : 'Choose the first target layer. All layers through the one below the source are included.';
    updateControls();
  });
  targetSelect.addEventListener('change', () => {
    pause();
    discardPreview();
    status.textContent = targetSelect.value === '' ? 'Choose the first target layer. All layers through the one below the source are included.' : 'Ready to render. These choices are temporary.';
    updateControls();
  });

  /** Renders the editor frame (fixed mode) or the session's current, next or restarted tick (stepped mode); answers whether it succeeded. */
  const render = async (tick: 'current' | 'step' | 'restart' = 'current'): Promise<boolean> => {
    releaseRender();
    const controller = new AbortController();
    rendering = controller;
    const choice = [sourceSelect.value, targetSelect.value].join('\n');
    const stepped = steppedBox.checked;
    let sessionUsed: MaskPresentationSession | undefined;
    const check = () => {
      validate();
      if (controller.signal.aborted || [sourceSelect.value, targetSelect.value].join('\n') !== choice || steppedBox.checked !== stepped || (stepped && session !== sessionUsed)) {
        throw new Error('Mask preview choices changed. Render again.');
      }
    };
    status.textContent = 'Preparing mask preview…';
    updateControls();
    let succeeded = false;
    try {
      validate();
      if (4 * snapshot.width * snapshot.height > PIXEL_BUDGET) throw new Error('Mask working rasters exceed the shared 64-megapixel budget.');
      const request = maskRequest(layers, sourceSelect.value, targetSelect.value);
      let frame = source.frame;
      let resolve = fixedFrameArtwork;
      let phase: MaskPhase | undefined;
      if (stepped) {
        if (!session) {
          const created: MaskPresentationSession = createMaskPresentationSession(snapshot, source.frame, {
            validate: () => {
              validate();
              if (session !== created) throw new Error('Mask presentation session changed.');
            },
          });
          session = created;
        }
        sessionUsed = session;
        check();
        phase = tick === 'step' ? session.step() : tick === 'restart' ? session.restart() : session.current();
        showTick(phase);
        frame = phase.frame;
        const presented = phase.presentation.layers;
        resolve = () => presented.map((entry) => ({ layerId: entry.layerId, shapes: entry.shapes }));
      }
      check();
      const prepared = prepareLayerScene(snapshot, frame, [request], resolve, { validate: check });
      scene = prepared;
      bank ??= createMaskResourceBank(snapshot, { validate });
      const leased = await acquireMaskResources(bank, prepared, controller.signal);
      lease = leased;
      check();
      painter = await prepareMaskPainter(prepared, { signal: controller.signal, resources: leased });
      check();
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
      preview?.remove();
      preview = canvas;
      area.append(canvas);
      status.textContent = phase ? `Mask preview ready at tick ${phase.tick}. Artwork and history are unchanged.` : 'Mask preview ready. Artwork and history are unchanged.';
      succeeded = true;
    } catch (error) {
      if (rendering === controller) {
        preview?.remove();
        preview = undefined;
        status.textContent = error instanceof Error ? error.message : String(error);
      }
    } finally {
      if (rendering === controller) rendering = undefined;
      updateControls();
    }
    return succeeded;
  };

  /** Plays the session: renders the current tick, then steps one tick per frame period without skipping. */
  const play = async () => {
    isPlaying = true;
    updateControls();
    let tick: 'current' | 'step' = 'current';
    while (isPlaying && open) {
      const begin = performance.now();
      const ok = await render(tick);
      if (!ok || !isPlaying || !open) break;
      tick = 'step';
      const period = 1000 / snapshot.fps;
      const took = performance.now() - begin;
      const wait = took > period ? period : period - took;
      await new Promise<void>((resume) => {
        playing = setTimeout(() => {
          playing = undefined;
          resume();
        }, wait);
      });
    }
    pause();
    updateControls();
  };
  const onVisibility = () => {
    if (document.visibilityState !== 'hidden' || !isPlaying) return;
    pause();
    releaseRender();
    status.textContent = 'Mask playback paused. The sampled tick is retained; Render or Play retries it.';
    updateControls();
  };
  document.addEventListener('visibilitychange', onVisibility);

  steppedBox.addEventListener('change', () => {
    releaseSession();
    discardPreview();
    showTick(undefined);
    status.textContent = steppedBox.checked
      ? 'A fresh session starts at the editor frame. Step advances one tick; Render retries the current tick.'
      : 'Fixed-frame preview restored. Movie poses stay at their start.';
    updateControls();
  });
  playButton.addEventListener('click', () => {
    if (isPlaying) {
      pause();
      updateControls();
    } else void play();
  });
  stepButton.addEventListener('click', () => {
    pause();
    void render('step');
  });
  restartButton.addEventListener('click', () => {
    pause();
    void render('restart');
  });
  renderButton.addEventListener('click', () => {
    pause();
    void render();
  });
  clearButton.addEventListener('click', () => {
    releaseSession();
    showTick(undefined);
    discardPreview();
    bank?.dispose();
    bank = undefined;
    status.textContent = 'Preview cleared. Choose layers and render again.';
    updateControls();
  });

  const close = (message?: string) => {
    if (!open) return;
    open = false;
    stopWatching();
    document.removeEventListener('visibilitychange', onVisibility);
    releaseSession();
    discardPreview();
    bank?.dispose();
    bank = undefined;
    dialog.close();
    dialog.remove();
    if (message) onClosed?.(message);
  };
  closeButton.addEventListener('click', () => close());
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
