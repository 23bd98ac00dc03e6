// Bundled into one script for the pixel tests: renders the reference
// documents in the page and compares them with reference images there.
import { createEditorStore } from '../../frontend/document/editorStore';
import type { Asset } from '../../frontend/document/records';
import { createStageView, mountEditingStage } from '../../frontend/stage/editingStage';
import { Canvas2DStage } from '../../frontend/stage/frameArtwork';
import { loadBitmapImage } from '../../frontend/stage/renderShape';
import { defaultOnionSkinSettings } from '../../frontend/stage/onionFrames';
import { richPaint } from '../../frontend/text/richPaint';
import { installStageTextPainter } from '../../frontend/text/stageTextPainter';
import { box, document as presentationDocument, layer, movie } from '../../frontend/presentation/fixtures/presentationFixtures';
import { clipSymbols, placed, turned } from './retainedFramePage';
import { createPlayedFrames } from '../../frontend/presentation/playedFrames';
import { fontFiles, loadFonts, requireFonts } from './documentFontFaces';
import { documentFonts, stageDocuments } from './stageDocuments';

// Text with styled runs draws with the page's rich text painter, as in the editor.
installStageTextPainter();

export { fontFiles, loadFonts };

function documentsWith(bitmap: Asset) {
  requireFonts();
  return stageDocuments(bitmap);
}

/** Answers once the shared bitmap cache holds `assetId` of `assets` decoded, so the next render draws it. */
function bitmapDecoded(assets: readonly Asset[], assetId: string): Promise<void> {
  return new Promise((resolve) => {
    if (!assets.some((asset) => asset.id === assetId) || loadBitmapImage(assets, assetId, resolve)) resolve();
  });
}

/** Answers once `check` holds, polled every 10 ms; after `timeout` ms it answers whatever holds then. */
async function until(check: () => boolean, timeout = 5000): Promise<void> {
  const deadline = performance.now() + timeout;
  while (!check() && performance.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 10));
}

async function checkerAsset(): Promise<{ asset: Asset; image: HTMLImageElement }> {
  const canvas = document.createElement('canvas');
  canvas.width = 8;
  canvas.height = 8;
  const context = canvas.getContext('2d')!;
  for (let y = 0; y < 8; y += 1) {
    for (let x = 0; x < 8; x += 1) {
      context.fillStyle = (x + y) % 2 === 0 ? '#111111' : x < 4 ? '#f39c12' : '#1abc9c';
      context.fillRect(x, y, 1, 1);
    }
  }
  const dataUrl = canvas.toDataURL('image/png');
  const image = new Image();
  image.src = dataUrl;
  await image.decode();
  return { asset: { id: 'checker', path: 'assets/checker.png', bitmap: { name: 'checker', width: 8, height: 8, dataUrl } }, image };
}

/** Renders one reference document and answers its PNG data URL. */
export async function render(name: string): Promise<string> {
  const { asset, image } = await checkerAsset();
  const entry = documentsWith(asset)[name];
  if (!entry) throw new Error(`No reference document ${name}.`);
  const { project } = entry;
  if (entry.surface === 'played') {
    const canvas = document.createElement('canvas');
    canvas.width = project.width;
    canvas.height = project.height;
    new Canvas2DStage(canvas, { images: new Map([[asset.id, image]]) }).render(project, entry.frame);
    return canvas.toDataURL('image/png');
  }
  const host = document.createElement('div');
  host.style.cssText = `position:fixed;left:0;top:0;width:${project.width}px;height:${project.height}px`;
  document.body.append(host);
  const store = createEditorStore(project);
  const view = createStageView();
  view.onion.value = { ...defaultOnionSkinSettings, ...entry.onion };
  const stage = mountEditingStage(host, store, { view });
  try {
    // The store starts at frame 0; the stage follows the frame signal.
    (store.state.frame as unknown as { value: number }).value = entry.frame;
    stage.repaint();
    if (stage.error.value) throw new Error(stage.error.value);
    return stage.canvas.toDataURL('image/png');
  } finally {
    stage.dispose();
    host.remove();
  }
}

/** Each styled text of a document laid out by the rich text painter: per line and piece, its text, x, width and baseline. */
export function richTextLayout(name: string): [string, number, number, number][][] {
  const entry = documentsWith({ id: 'x', path: 'x' })[name];
  const context = document.createElement('canvas').getContext('2d')!;
  const out: [string, number, number, number][][] = [];
  for (const layer of entry.project.layers) {
    for (const shape of layer.keys[0].shapes) {
      if (!shape.text?.runs) continue;
      const layout = richPaint(context, { ...shape.text, width: shape.width, measureOnly: true });
      for (const line of layout.lines) out.push(line.spans.map((span) => [span.text, span.x, span.metrics.width, span.baseline]));
    }
  }
  return out;
}

export function names(): string[] {
  return Object.keys(stageDocuments({ id: 'x', path: 'x' }));
}

async function pixelsOf(url: string): Promise<ImageData> {
  const image = new Image();
  image.src = url;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d', { willReadFrequently: true })!;
  context.drawImage(image, 0, 0);
  return context.getImageData(0, 0, canvas.width, canvas.height);
}

/** Channel values averaged over cells of block × block pixels (the last row and column of cells may be smaller). */
function cellAverages(image: ImageData, block: number): { width: number; height: number; data: Float64Array } {
  const width = Math.ceil(image.width / block);
  const height = Math.ceil(image.height / block);
  const data = new Float64Array(width * height * 4);
  const counts = new Float64Array(width * height);
  for (let y = 0; y < image.height; y += 1) {
    for (let x = 0; x < image.width; x += 1) {
      const cell = Math.floor(y / block) * width + Math.floor(x / block);
      counts[cell] += 1;
      for (let k = 0; k < 4; k += 1) data[cell * 4 + k] += image.data[(y * image.width + x) * 4 + k];
    }
  }
  for (let cell = 0; cell < counts.length; cell += 1) for (let k = 0; k < 4; k += 1) data[cell * 4 + k] /= counts[cell];
  return { width, height, data };
}

/**
 * Per-pixel comparison: the largest channel difference and the share of
 * pixels beyond `tolerance`. With `block` above 1 the pixels are first
 * averaged over block × block cells, so that glyph edges anti-aliased
 * differently by two engines count only where they change a cell's colour.
 */
export async function compare(actualUrl: string, referenceUrl: string, tolerance: number, block = 1) {
  const [actualPixels, referencePixels] = await Promise.all([pixelsOf(actualUrl), pixelsOf(referenceUrl)]);
  if (actualPixels.width !== referencePixels.width || actualPixels.height !== referencePixels.height) {
    return { sameSize: false, maxDifference: 255, overShare: 1 };
  }
  const actual = cellAverages(actualPixels, block);
  const reference = cellAverages(referencePixels, block);
  let maxDifference = 0;
  let over = 0;
  for (let i = 0; i < actual.data.length; i += 4) {
    let pixel = 0;
    for (let k = 0; k < 4; k += 1) pixel = Math.max(pixel, Math.abs(actual.data[i + k] - reference.data[i + k]));
    maxDifference = Math.max(maxDifference, Math.round(pixel));
    if (pixel > tolerance) over += 1;
  }
  return { sameSize: true, maxDifference, overShare: over / (actual.width * actual.height) };
}

/** Renders a reference document through Test Movie's renderer choice: its label and PNG. */
export async function renderTestMovie(name: string): Promise<{ label: string; url: string }> {
  const { chooseTestMovieRenderer } = await import('../../frontend/stage/testMovieRenderer');
  const { asset, image } = await checkerAsset();
  void image;
  const entry = documentsWith(asset)[name];
  const canvas = document.createElement('canvas');
  canvas.width = entry.project.width;
  canvas.height = entry.project.height;
  document.body.append(canvas);
  const choice = await chooseTestMovieRenderer(canvas, entry.project);
  if (!choice) throw new Error('The renderer choice was superseded.');
  try {
    // The bitmap cache decodes the asset on first use.
    choice.renderer.render(entry.project, entry.frame);
    await bitmapDecoded(entry.project.assets, asset.id);
    choice.renderer.render(entry.project, entry.frame);
    return { label: choice.label, url: choice.canvas.toDataURL('image/png') };
  } finally {
    choice.renderer.destroy();
    choice.canvas.remove();
  }
}

/** An editing stage over the project in a 320 × 220 box of the page, its store readied by `prepare` before the stage mounts. */
function mountReferenceStage(
  project: import('../../frontend/document/records').Project,
  prepare: (store: ReturnType<typeof createEditorStore>) => void = () => {},
  view = createStageView(),
) {
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;left:0;top:0;width:320px;height:220px';
  document.body.append(host);
  const store = createEditorStore(project);
  prepare(store);
  const stage = mountEditingStage(host, store, { view });
  return { stage, host, store };
}

/**
 * A pan that moves the artwork raster must give the picture a full repaint
 * gives: the stage is panned in steps, then compared with a fresh stage.
 */
export async function panMatchesRepaint(name: string, steps: readonly { x: number; y: number }[], tolerance = 0) {
  const { asset } = await checkerAsset();
  const entry = documentsWith(asset)[name];
  const mount = () => {
    const view = createStageView();
    view.onion.value = { ...defaultOnionSkinSettings, ...entry.onion };
    return mountReferenceStage(entry.project, (store) => ((store.state.frame as unknown as { value: number }).value = entry.frame), view);
  };
  const moved = mount();
  const fresh = mount();
  try {
    moved.stage.repaint();
    for (const step of steps) {
      moved.stage.view.pan.value = step;
      moved.stage.repaint();
    }
    fresh.stage.view.pan.value = steps[steps.length - 1];
    fresh.stage.repaint();
    return await compare(moved.stage.canvas.toDataURL(), fresh.stage.canvas.toDataURL(), tolerance);
  } finally {
    for (const { stage, host } of [moved, fresh]) {
      stage.dispose();
      host.remove();
    }
  }
}

/**
 * Moves one shape of a reference document 20 px right through the edit
 * pipeline, records a damaged box for the edit and repaints; answers the
 * comparison with a stage that paints the edited document afresh. `box` is
 * "both" (old and new place), "new" (only the new place, too small on
 * purpose) and `panFirst` pans between the edit and the repaint.
 */
export async function damagedEditMatchesRepaint(name: string, box: 'both' | 'new', panFirst: boolean, tolerance = 0) {
  const { applyEdit } = await import('../../frontend/document/editPipeline');
  const { keyAtFrame } = await import('../../frontend/document/project');
  const { paddedStageBounds } = await import('../../frontend/geometry/shapeFillRegions');
  const { noteDamagedArea } = await import('../../frontend/stage/stageDamage');
  const { asset } = await checkerAsset();
  const entry = documentsWith(asset)[name];
  const mount = (project: typeof entry.project) => mountReferenceStage(project, (store) => ((store.state.frame as unknown as { value: number }).value = entry.frame));
  const edited = mount(entry.project);
  let fresh: ReturnType<typeof mount> | undefined;
  try {
    edited.stage.repaint();
    // The bitmap cache decodes the asset on first use and then repaints.
    await bitmapDecoded(entry.project.assets, asset.id);
    const before = edited.store.state.document.value;
    const moved = keyAtFrame(before.layers[0], entry.frame).shapes[1];
    applyEdit(edited.store, 'Move', (draft) => {
      const shape = keyAtFrame(draft.layers[0], entry.frame).shapes[1] as { x: number };
      shape.x += 20;
    }, true);
    const after = edited.store.state.document.value;
    const placed = keyAtFrame(after.layers[0], entry.frame).shapes[1];
    const [a, b] = [paddedStageBounds(moved), paddedStageBounds(placed)];
    const bounds = box === 'new' ? b : { left: Math.min(a.left, b.left), top: Math.min(a.top, b.top), right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom) };
    noteDamagedArea(edited.store.state.document, before, after, bounds);
    if (panFirst) edited.stage.view.pan.value = { x: 6, y: 0 };
    edited.stage.repaint();
    fresh = mount(after);
    if (panFirst) fresh.stage.view.pan.value = { x: 6, y: 0 };
    fresh.stage.repaint();
    return await compare(edited.stage.canvas.toDataURL(), fresh.stage.canvas.toDataURL(), tolerance);
  } finally {
    for (const { stage, host } of fresh ? [edited, fresh] : [edited]) {
      stage.dispose();
      host.remove();
    }
  }
}

/** Opens "Preview layer mask" on a reference document, renders a temporary mask and reads pixels of the preview. */
export async function maskPreview(name: string, sourceId: string, targetId: string, points: [number, number][]) {
  const { openMaskPreviewDialog } = await import('../../frontend/stage/maskPreviewDialog');
  const { asset } = await checkerAsset();
  const entry = documentsWith(asset)[name];
  const store = createEditorStore(entry.project);
  const closedWith: string[] = [];
  const dialog = openMaskPreviewDialog(store, document.body, (message) => closedWith.push(message));
  const root = dialog.element;
  const [source, target] = [...root.querySelectorAll('select')];
  const targetsBefore = [...target.options].map((option) => option.value);
  source.value = sourceId;
  source.dispatchEvent(new Event('change'));
  const targets = [...target.options].map((option) => option.value);
  target.value = targetId;
  target.dispatchEvent(new Event('change'));
  const button = [...root.querySelectorAll('button')].find((candidate) => candidate.textContent === 'Render mask preview')!;
  const statusLine = root.querySelector('[role="status"]')!;
  button.click();
  await until(() => statusLine.textContent !== 'Preparing mask preview…');
  const canvas = root.querySelector('canvas[aria-label="Layer mask preview"]') as HTMLCanvasElement | null;
  const context = canvas?.getContext('2d');
  const pixels = points.map(([x, y]) => {
    const data = context?.getImageData(x, y, 1, 1).data;
    return data ? `#${[data[0], data[1], data[2]].map((v) => v.toString(16).padStart(2, '0')).join('')}` : null;
  });
  const status = statusLine.textContent;
  // Moving the editor to another frame closes the dialog with its message.
  (store.state.frame as unknown as { value: number }).value = 1;
  await until(() => !root.isConnected);
  return { targetsBefore, targets, status, pixels, closedWith, open: root.isConnected };
}

/**
 * Steps the layer mask preview's presentation session over a movie clip that
 * moves at its frame 2, masked by a layer covering the stage: tick read-outs,
 * statuses and preview pixels after each action.
 */
export async function steppedMaskPreview(points: [number, number][]) {
  const { openMaskPreviewDialog } = await import('../../frontend/stage/maskPreviewDialog');
  const { box, document: fixture, instance, layer, movie, symbol } = await import('../../frontend/presentation/fixtures/presentationFixtures');
  const slide = symbol('slide', 4, [{ frame: 0, shapes: [box('red', '#ff0000', 0, 0, 20)] }, { frame: 2, shapes: [box('red', '#ff0000', 50, 0, 20)] }]);
  const project = fixture(
    [layer('art', [{ frame: 0, shapes: [instance('m', 'slide', movie())] }]), layer('cover', [{ frame: 0, shapes: [box('all', '#000000', 0, 0, 100)] }])],
    [slide],
    12,
  );
  project.background = '#ffffff';
  const store = createEditorStore(project);
  const dialog = openMaskPreviewDialog(store, document.body);
  const root = dialog.element;
  const [source, target] = [...root.querySelectorAll('select')];
  source.value = 'cover';
  source.dispatchEvent(new Event('change'));
  target.value = 'art';
  target.dispatchEvent(new Event('change'));
  const statusLine = root.querySelector('[role="status"]')!;
  const readout = root.querySelector('.mask-preview-tick')!;
  const button = (text: string) => [...root.querySelectorAll('button')].find((candidate) => candidate.textContent === text)!;
  const settle = async () => {
    await until(() => statusLine.textContent !== 'Preparing mask preview…');
  };
  const look = () => {
    const canvas = root.querySelector('canvas[aria-label="Layer mask preview"]') as HTMLCanvasElement | null;
    const context = canvas?.getContext('2d');
    const pixels = points.map(([x, y]) => {
      const data = context?.getImageData(x, y, 1, 1).data;
      return data ? `#${[data[0], data[1], data[2]].map((v) => v.toString(16).padStart(2, '0')).join('')}` : null;
    });
    return { readout: readout.textContent, status: statusLine.textContent, pixels };
  };
  const steps: Record<string, unknown> = { disabledBefore: button('Step mask presentation').disabled };
  const steppedBox = root.querySelector('input[type="checkbox"]') as HTMLInputElement;
  steppedBox.checked = true;
  steppedBox.dispatchEvent(new Event('change'));
  steps.switched = statusLine.textContent;
  steps.controlsShown = !(root.querySelector('.mask-preview-stepped') as HTMLElement).hidden;
  button('Render mask preview').click();
  await settle();
  steps.rendered = look();
  for (const name of ['step1', 'step2']) {
    button('Step mask presentation').click();
    await settle();
    steps[name] = look();
  }
  button('Restart mask session').click();
  await settle();
  steps.restarted = look();
  button('Play mask preview').click();
  await until(() => /^Tick [3-9]/.test(readout.textContent ?? ''));
  steps.playing = button('Pause mask playback') !== undefined;
  button('Pause mask playback').click();
  await settle();
  const paused = readout.textContent;
  // Time passing is what is checked here: over 300 ms, more than three ticks of the
  // document's 10 fps clock, a paused session takes none.
  await new Promise((resolve) => setTimeout(resolve, 300));
  steps.paused = { label: button('Play mask preview') !== undefined, held: readout.textContent === paused, tick: paused };
  steppedBox.checked = false;
  steppedBox.dispatchEvent(new Event('change'));
  steps.restored = statusLine.textContent;
  dialog.close();
  steps.unchanged = store.state.document.value === project;
  return steps;
}

/** Edge cases of the painter and the Canvas 2D stage, answered as plain values. */
export async function painterCases() {
  const { drawShape } = await import('../../frontend/stage/renderShape');
  const { sampleStageColor, frameArtwork } = await import('../../frontend/stage/frameArtwork');
  const { createShapeOverlayPainter } = await import('../../frontend/stage/overlayPainter');
  const canvas = document.createElement('canvas');
  canvas.width = 40;
  canvas.height = 40;
  const context = canvas.getContext('2d', { willReadFrequently: true })!;
  const pixel = (x: number, y: number) => {
    const [r, g, b, a] = context.getImageData(x, y, 1, 1).data;
    return `${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}/${a}`;
  };
  const base = { id: 'x', x: 0, y: 0, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] };
  const results: Record<string, unknown> = {};

  // A bitmap still decoding paints magenta; its listener runs once when ready.
  const { asset } = await checkerAsset();
  const fresh = { ...asset, bitmap: { ...asset.bitmap!, dataUrl: `${asset.bitmap!.dataUrl}#fresh` } };
  let ready = 0;
  let decoded = () => {};
  const listened = new Promise<void>((resolve) => (decoded = resolve));
  drawShape(context, { ...base, kind: 'rectangle', bitmap: { assetId: 'checker', x: 0, y: 0, width: 8, height: 8, repeat: true } }, [fresh], () => {
    ready += 1;
    decoded();
  });
  results.undecoded = pixel(20, 20);
  await listened;
  // Once decoded, the image is answered at once and the listener is not kept: it can never run.
  results.decodedAnswered = loadBitmapImage([fresh], 'checker', () => (ready += 1)) !== undefined;
  results.readyCalls = ready;

  // Text with scale 0 draws nothing and leaves the context as it was.
  context.clearRect(0, 0, 40, 40);
  context.setTransform(2, 0, 0, 2, 3, 4);
  context.globalAlpha = 0.5;
  drawShape(context, { ...base, kind: 'text', text: { content: 'Hi', font: documentFonts[1].family, size: 30, bold: false, italic: false, align: 'left', scaleY: 0 } });
  const t = context.getTransform();
  results.zeroScaleText = [pixel(10, 10), [t.a, t.d, t.e, t.f], context.globalAlpha];
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.globalAlpha = 1;

  // A brush with an opacity profile and its fill switched off draws nothing.
  drawShape(context, {
    ...base, kind: 'brush', strokeWidth: 20, fillEnabled: false,
    points: [{ x: 5, y: 20, pressure: 1 }, { x: 35, y: 20, pressure: 1 }],
    brush: { pressure: true, tilt: false, minimum: 0.5, aspect: 1, angle: 0, opacityProfile: { minimum: 0.2, response: 1 } },
  });
  results.unfilledPressureBrush = pixel(20, 20);

  // An open path is stroked, not filled; a brush is filled, never stroked.
  context.clearRect(0, 0, 40, 40);
  drawShape(context, { ...base, kind: 'path', closed: false, fill: '#ff0000', stroke: '#0000ff', strokeWidth: 2, points: [{ x: 5, y: 5 }, { x: 35, y: 5 }, { x: 35, y: 35 }] });
  results.openPath = [pixel(30, 10), pixel(20, 5)];
  context.clearRect(0, 0, 40, 40);
  drawShape(context, { ...base, kind: 'brush', fill: '#00ff00', stroke: '#ff0000', strokeWidth: 12, points: [{ x: 5, y: 20, pressure: 1 }, { x: 35, y: 20, pressure: 1 }], brush: { pressure: false, tilt: false, minimum: 1, aspect: 1, angle: 0 } });
  results.brush = pixel(20, 20);

  // A radial gradient whose ends coincide still draws.
  context.clearRect(0, 0, 40, 40);
  drawShape(context, { ...base, kind: 'rectangle', gradient: { kind: 'radial', from: { x: 20, y: 20 }, to: { x: 20, y: 20 }, stops: [{ offset: 0, color: '#ff0000' }, { offset: 1, color: '#0000ff', opacity: 0.5 }] } });
  results.pointRadial = pixel(5, 5);

  // The overlay painter with alpha 0 or no shapes draws nothing.
  context.clearRect(0, 0, 40, 40);
  const overlay = createShapeOverlayPainter(context, []);
  overlay.paint([{ ...base, kind: 'rectangle' }], 0);
  overlay.paint([], 1);
  results.silentOverlay = pixel(20, 20);
  overlay.dispose();

  // Sampling and frame clamping of the played stage.
  const { project } = documentsWith(asset)['onion-skins'];
  results.samples = [sampleStageColor(project, 6, project.width, 10), sampleStageColor(project, 0, 0.9, 0.2), sampleStageColor(project, 6, 136, 78)];
  results.clamped = [frameArtwork(project, -3)[0].x, frameArtwork(project, 99)[0].x, frameArtwork(project, 2.7)[0].x];

  // A transparent capture leaves unpainted pixels transparent.
  const capture = document.createElement('canvas');
  capture.width = project.width;
  capture.height = project.height;
  new Canvas2DStage(capture, { transparent: true }).render(project, 0);
  const [, , , alpha] = capture.getContext('2d')!.getImageData(200, 150, 1, 1).data;
  results.transparentCapture = alpha;
  return results;
}

/**
 * The stage's drop shadow drawn from its cached kit against the same
 * rectangle drawn with a canvas shadow blur, for a table of views: the
 * comparison of each case.
 */
export async function stageShadowCases() {
  const { StageShadow, STAGE_SHADOW_BLUR, STAGE_SHADOW_COLOR } = await import('../../frontend/stage/stageShadow');
  const cases: { name: string; matrix: [number, number, number, number, number, number]; width: number; height: number; fill: string }[] = [];
  const turn = (degrees: number, zoom: number, e: number, f: number): [number, number, number, number, number, number] => {
    const radians = (degrees * Math.PI) / 180;
    const [c, s] = [Math.round(Math.cos(radians) * 1e12) / 1e12, Math.round(Math.sin(radians) * 1e12) / 1e12];
    return [zoom * c, zoom * s, -zoom * s, zoom * c, e, f];
  };
  cases.push({ name: 'zoom 1 on whole pixels', matrix: turn(0, 1, 50, 40), width: 300, height: 200, fill: '#ffffff' });
  cases.push({ name: 'zoom 0.5 at a sub-pixel offset', matrix: turn(0, 0.5, 60.3, 40.7), width: 500, height: 380, fill: '#ffffff' });
  cases.push({ name: 'zoom 1.37, larger than the canvas', matrix: turn(0, 1.37, -80.25, -30.5), width: 400, height: 300, fill: '#fafafa' });
  cases.push({ name: 'a stage smaller than the blur', matrix: turn(0, 1, 150.5, 120), width: 30, height: 12, fill: '#ffffff' });
  cases.push({ name: 'a translucent background', matrix: turn(0, 1, 50, 40), width: 300, height: 200, fill: '#ff000080' });
  cases.push({ name: 'a quarter turn', matrix: turn(90, 0.8, 330.5, 30), width: 300, height: 200, fill: '#ffffff' });
  cases.push({ name: 'a half turn', matrix: turn(180, 1, 350, 260.5), width: 300, height: 200, fill: '#ffffff' });
  cases.push({ name: 'a 30 degree turn', matrix: turn(30, 0.7, 160, 20), width: 300, height: 200, fill: '#ffffff' });
  const draw = (kit: boolean, c: (typeof cases)[number]) => {
    const canvas = document.createElement('canvas');
    canvas.width = 400;
    canvas.height = 300;
    const context = canvas.getContext('2d')!;
    context.setTransform(...c.matrix);
    if (kit) new StageShadow().draw(context, c.width, c.height, c.fill);
    else {
      context.shadowColor = STAGE_SHADOW_COLOR;
      context.shadowBlur = STAGE_SHADOW_BLUR;
    }
    context.fillStyle = c.fill;
    context.fillRect(0, 0, c.width, c.height);
    return canvas.toDataURL('image/png');
  };
  const results: { name: string; maxDifference: number; overShare: number }[] = [];
  for (const c of cases) {
    const result = await compare(draw(true, c), draw(false, c), 3);
    results.push({ name: c.name, maxDifference: result.maxDifference, overShare: result.overShare });
  }
  return results;
}

/**
 * A blurred, tinted square drawn through the stage's kept effect rasters over
 * a table of views: whether each view rendered the square again, and how far
 * the picture is from the effects renderer drawing it directly.
 */
export async function effectRasterCases() {
  const { createEffectRasterCache } = await import('../../frontend/stage/effectRasters');
  const { renderDrawingEffects } = await import('../../frontend/stage/drawingEffects');
  const square = { commands: [['M', 0, 0], ['L', 60, 0], ['L', 60, 40], ['Z']] as never, x: 0, y: 0, rotation: 0, strokeWidth: 0 };
  const subjects = {
    blurred: { ...square, blurRadius: 3, tint: { color: '#2244ff', amount: 0.5 }, opacity: 0.8 },
    screened: { ...square, blurRadius: 2, blendMode: 'screen' },
    softBlend: { ...square, blurRadius: 2, blendMode: 'darker-color' },
  };
  const steps: { subject: keyof typeof subjects; matrix: [number, number, number, number, number, number] }[] = [
    { subject: 'blurred', matrix: [1, 0, 0, 1, 10.25, 5] },
    { subject: 'blurred', matrix: [1, 0, 0, 1, 37.25, 19] },
    { subject: 'blurred', matrix: [1, 0, 0, 1, 37.5, 19] },
    { subject: 'blurred', matrix: [1.5, 0, 0, 1.5, 37.5, 19] },
    { subject: 'blurred', matrix: [1.5, 0, 0, 1.5, 20.5, 32] },
    { subject: 'screened', matrix: [1, 0, 0, 1, 20, 20] },
    { subject: 'screened', matrix: [1, 0, 0, 1, 26, 21] },
    { subject: 'softBlend', matrix: [1, 0, 0, 1, 20, 20] },
    { subject: 'softBlend', matrix: [1, 0, 0, 1, 26, 21] },
  ];
  const cache = createEffectRasterCache();
  const paint = (path: Path2D) => (scratch: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D) => {
    scratch.fillStyle = '#e17055';
    scratch.fill(path);
  };
  const path = new Path2D('M0 0L60 0L60 40Z');
  const surface = (matrix: readonly number[]) => {
    const canvas = document.createElement('canvas');
    canvas.width = 200;
    canvas.height = 150;
    const context = canvas.getContext('2d')!;
    context.fillStyle = '#74b9ff';
    context.fillRect(0, 30, 200, 30);
    context.setTransform(...(matrix as [number, number, number, number, number, number]));
    return { canvas, context };
  };
  // The square stays inside the canvas: where a path crosses the canvas
  // edge, its anti-aliasing may differ by a step from one drawn whole.
  const results: { rendered: boolean; maxDifference: number; overShare: number }[] = [];
  for (const step of steps) {
    let rendered = false;
    const cached = surface(step.matrix);
    cache.render(cached.context, subjects[step.subject], (scratch) => {
      rendered = true;
      paint(path)(scratch);
    }, 0);
    const direct = surface(step.matrix);
    renderDrawingEffects(direct.context, subjects[step.subject], paint(path), 0);
    const result = await compare(cached.canvas.toDataURL(), direct.canvas.toDataURL(), 3);
    results.push({ rendered, maxDifference: result.maxDifference, overShare: result.overShare });
  }
  cache.clear();
  return { results, heldAfterClear: cache.pixels };
}

/** Keeps the device area of the canvas's last `clearRect` in `cleared`. */
function countClears(canvas: HTMLCanvasElement): { cleared: number } {
  const counted = { cleared: 0 };
  const context = canvas.getContext('2d')!;
  const clearRect = context.clearRect.bind(context);
  context.clearRect = (x: number, y: number, w: number, h: number) => {
    counted.cleared = Math.abs(w * h);
    clearRect(x, y, w, h);
  };
  return counted;
}

/**
 * Steps of overlay-only changes on a stage that repaints only where they
 * change — a caret moving, a text selection growing, nothing changed, a
 * selection dragged under a preview matrix with its handle — each compared
 * byte for byte with a stage that paints the same state afresh. Answers per
 * step the bytes that differ and the device area the canvas last cleared.
 */
export async function overlayRepaintsMatchWhole(): Promise<{ step: string; differing: number; cleared: number; canvas: number }[]> {
  const { setSelection } = await import('../../frontend/document/editorView');
  const { asset } = await checkerAsset();
  const entry = documentsWith(asset)['shape-kinds'];
  const marks = { caret: { x: 40, y: 20 }, selection: 20, handle: null as { x: number; y: number } | null };
  const overlay = {
    order: 10,
    draw(frame: { context: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D; pixelSize: number }) {
      const context = frame.context;
      context.fillStyle = '#1389e549';
      context.fillRect(12, 64, marks.selection, 13);
      context.fillStyle = '#172538';
      context.fillRect(marks.caret.x, marks.caret.y, frame.pixelSize, 14);
      if (marks.handle) {
        context.strokeStyle = '#877aff';
        context.lineWidth = 1.5 * frame.pixelSize;
        context.fillStyle = '#ffffff';
        context.beginPath();
        context.rect(marks.handle.x - 3, marks.handle.y - 3, 6, 6);
        context.fill();
        context.stroke();
      }
    },
  };
  const project = entry.project;
  const ids = keyShapes(project).slice(0, 2).map((shape) => shape.id);
  const mount = () => {
    const mounted = mountReferenceStage(project, (store) => setSelection(store, ids));
    mounted.stage.addOverlay(overlay);
    return mounted;
  };
  const pixels = (canvas: HTMLCanvasElement) => canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
  const kept = mount();
  const clears = countClears(kept.stage.canvas);
  const results: { step: string; differing: number; cleared: number; canvas: number }[] = [];
  // A drag marks the view unstable, as a gesture does: the artwork raster is not kept, the drag parts are.
  const drag = (stage: ReturnType<typeof createStageView>, dx: number) => {
    stage.unstable.value = true;
    stage.movingPreview.value = { layerId: project.layers[0].id, frame: entry.frame, ids: new Set(ids), matrix: [1, 0, 0, 1, dx, dx / 2] };
  };
  // Each step's change, the preview offset of the dragged selection from the step on, and the zoom from the step on.
  // Two zooms repaint the artwork whole twice in a row: the overlays of the second are drawn unrecorded.
  let zoom = 1;
  const steps: [string, () => void, number | null][] = [
    ['caret moves', () => (marks.caret = { x: 52.5, y: 20 }), null],
    ['caret moves to another line', () => (marks.caret = { x: 30, y: 36.25 }), null],
    ['text selection grows', () => (marks.selection = 34.5), null],
    ['nothing changes', () => {}, null],
    ['a handle drag starts', () => (marks.handle = { x: 62, y: 42 }), 0],
    ['the handle and selection are dragged', () => (marks.handle = { x: 70.5, y: 46.25 }), 9.5],
    ['they are dragged on', () => (marks.handle = { x: 80, y: 51 }), 19],
    ['the view zooms', () => (zoom = 1.25), 19],
    ['the view zooms again', () => (zoom = 1.5), 19],
    ['the handle moves after two whole repaints', () => (marks.handle = { x: 84, y: 53 }), 19],
    ['the handle moves on', () => (marks.handle = { x: 88, y: 55 }), 19],
  ];
  try {
    kept.stage.repaint();
    for (const [step, change, moved] of steps) {
      change();
      if (moved !== null) drag(kept.stage.view, moved);
      kept.stage.view.zoom.value = zoom;
      clears.cleared = 0;
      kept.stage.repaint();
      const fresh = mount();
      try {
        if (moved !== null) drag(fresh.stage.view, moved);
        fresh.stage.view.zoom.value = zoom;
        fresh.stage.repaint();
        const [a, b] = [pixels(kept.stage.canvas), pixels(fresh.stage.canvas)];
        let differing = 0;
        for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) differing += 1;
        results.push({ step, differing, cleared: clears.cleared, canvas: kept.stage.canvas.width * kept.stage.canvas.height });
      } finally {
        fresh.stage.dispose();
        fresh.host.remove();
      }
    }
    return results;
  } finally {
    kept.stage.dispose();
    kept.host.remove();
  }
}

function keyShapes(project: import('../../frontend/document/records').Project) {
  return project.layers[0].keys[0].shapes;
}

/**
 * Types two characters into a text of a reference document as the on-canvas
 * editor does (a new draft shown in place of the text for each key) and
 * compares each repaint with a stage that paints the same draft afresh;
 * answers per key the comparison and the share of the canvas cleared.
 */
/** The wrap width of the text typed in lines: a few words a line at its type size. */
const WRAP = 100;

export async function draftTypingMatchesRepaint(tolerance: number) {
  // Typing into a one-line text, then into a text wrapped in lines: a character within a line, one that wraps a word on, a line break, a joined paragraph.
  return typingMatchesRepaint(tolerance, [
    ['Tavrin', undefined],
    ['Tavrinx', undefined],
    ['Tavrinxy', undefined],
    ['Tavrin draws\ntext in lines', WRAP],
    ['Tavrin drxaws\ntext in lines', WRAP],
    ['Tavrin drxaws wrapped\ntext in lines', WRAP],
    ['Tavrin drxaws wrapped\ntext in\nlines', WRAP],
    ['Tavrin drxaws wrappedtext in\nlines', WRAP],
  ]);
}

/**
 * The same for a text of small type from the top of the canvas down past its
 * bottom, typed into in its middle: the lines above and below the repainted
 * band stand on the canvas too.
 */
export async function tallTextTypingMatchesRepaint(tolerance: number) {
  const paragraphs = Array.from({ length: 30 }, (_, i) => `line ${i} of words`);
  const typed = (at: number, insert: string) => paragraphs.map((paragraph, i) => (i === 12 ? paragraph.slice(0, at) + insert + paragraph.slice(at) : paragraph)).join('\n');
  return typingMatchesRepaint(
    tolerance,
    [
      [paragraphs.join('\n'), WRAP],
      [typed(8, 'x'), WRAP],
      [typed(8, 'xy'), WRAP],
      [typed(8, 'xy wrapped on'), WRAP],
    ],
    { x: 20, y: 0, size: 8 },
  );
}

async function typingMatchesRepaint(tolerance: number, steps: [string, number | undefined][], place: { x?: number; y?: number; size?: number } = {}) {
  const { asset } = await checkerAsset();
  const entry = documentsWith(asset)['shape-kinds'];
  const project = entry.project;
  const owner = keyShapes(project).find((shape) => shape.kind === 'text')!;
  const placed = { ...owner, x: place.x ?? owner.x, y: place.y ?? owner.y, text: { ...owner.text!, size: place.size ?? owner.text!.size } };
  const draftOf = (content: string, wrapWidth?: number) => ({
    document: project,
    frame: entry.frame,
    layerId: project.layers[0].id,
    ownerId: owner.id,
    shape: { ...placed, text: wrapWidth === undefined ? { ...placed.text, content } : { ...placed.text, content, wrapWidth } },
  });
  const mount = () =>
    mountReferenceStage(project, (store) => {
      (store.state.activeLayerId as unknown as { value: string }).value = project.layers[0].id;
    });
  const kept = mount();
  const clears = countClears(kept.stage.canvas);
  const results = [];
  try {
    kept.stage.view.textDraft.value = draftOf(...steps[0]);
    kept.stage.repaint();
    for (const [content, wrapWidth] of steps.slice(1)) {
      kept.stage.view.textDraft.value = draftOf(content, wrapWidth);
      clears.cleared = 0;
      kept.stage.repaint();
      const fresh = mount();
      try {
        fresh.stage.view.textDraft.value = draftOf(content, wrapWidth);
        fresh.stage.repaint();
        const comparison = await compare(kept.stage.canvas.toDataURL(), fresh.stage.canvas.toDataURL(), tolerance);
        results.push({ content, ...comparison, share: clears.cleared / (kept.stage.canvas.width * kept.stage.canvas.height) });
      } finally {
        fresh.stage.dispose();
        fresh.host.remove();
      }
    }
    return results;
  } finally {
    kept.stage.dispose();
    kept.host.remove();
  }
}

/**
 * A 24-frame document for played frames on the editing stage: a guide layer
 * (shown while stepping, left out while playing), a held layer of many
 * shapes, a layer of movie clips (one nesting another under a skewed turn,
 * two of whole-pixel squares drawn as one raster each) and a looping graphic
 * symbol, a layer whose shapes move on every frame, and a layer above it
 * that holds and changes its key halfway.
 */
function playedStageFixture(): import('../../frontend/document/records').Project {
  const held = Array.from({ length: 80 }, (_, i) => turned(box(`h${i}`, i % 3 === 0 ? '#ddccaa' : '#aabbdd', (i * 37) % 190, (i * 23) % 140, 12), (i * 17) % 90, i % 5 === 0 ? 1.5 : 0));
  const clips = [
    placed('n1', 'nest', 20, 20, { symbolPlayback: movie(), rotation: 20, transform: [1.5, 0, 0.3, 1.2] }),
    placed('px1', 'pixels', 10, 8, { symbolPlayback: movie() }),
    placed('px2', 'pixels', 140, 8, { symbolPlayback: movie(2) }),
    placed('gl', 'blink', 60, 90, { symbolPlayback: { mode: 'loop', firstFrame: 1 } }),
  ];
  const moving = Array.from({ length: 24 }, (_, frame) => ({
    frame,
    shapes: [
      turned(box('m1', '#e17055', 10 + frame * 7, 50, 14), frame * 9),
      { ...box('m2', '#00b894', 170 - frame * 5, 100 + (frame % 4), 18), kind: 'ellipse' as const, strokeWidth: 2, stroke: '#2d3436' },
      box('still', '#6c5ce7', 90, 120, 10),
    ],
  }));
  const guide = { ...layer('guide', [{ frame: 0, shapes: [box('ruler', '#0984e3', 0, 70, 200)] }]), guideLayer: true as const };
  const above = layer('above', [{ frame: 0, shapes: [turned(box('lid', '#fdcb6e', 60, 40, 30), 15)] }, { frame: 12, shapes: [box('lid', '#fdcb6e', 100, 60, 30)] }]);
  const project = presentationDocument([guide, layer('below', [{ frame: 0, shapes: held }]), layer('clips', [{ frame: 0, shapes: clips }]), layer('moving', moving), above], clipSymbols(), 24, 24);
  project.width = 200;
  project.height = 150;
  return project;
}

/**
 * Shows every frame of two loops of the fixture on one editing stage, as
 * Test Movie steps the editor's frame ("stepped") or as timeline playback
 * presents its frames with their movie clocks ("played"), and compares each
 * shown canvas byte for byte with a fresh stage painting the same state
 * whole. Answers the frames whose pixels differ and per frame the share of
 * the canvas composed again.
 */
export async function playedFramesMatchWhole(mode: 'stepped' | 'played'): Promise<{ mismatched: number[]; shares: number[] }> {
  const project = playedStageFixture();
  const played = createPlayedFrames();
  const pixels = (canvas: HTMLCanvasElement) => canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
  const show = (mounted: ReturnType<typeof mountReferenceStage>, position: number) => {
    const frame = position % project.duration;
    (mounted.store.state.frame as unknown as { value: number }).value = frame;
    if (mode === 'played') {
      const shown = played.present({ project, frame, position, seconds: position / project.fps });
      mounted.stage.view.playback.value = { project: shown.project, frame: shown.frame, clocks: shown.clocks };
    }
    mounted.stage.repaint();
  };
  const kept = mountReferenceStage(project);
  const clears = countClears(kept.stage.canvas);
  const mismatched: number[] = [];
  const shares: number[] = [];
  try {
    kept.stage.repaint();
    for (let position = 0; position < 2 * project.duration; position += 1) {
      clears.cleared = 0;
      show(kept, position);
      shares.push(clears.cleared / (kept.stage.canvas.width * kept.stage.canvas.height));
      const fresh = mountReferenceStage(project);
      try {
        show(fresh, position);
        const [a, b] = [pixels(kept.stage.canvas), pixels(fresh.stage.canvas)];
        if (a.length !== b.length || a.some((value, i) => value !== b[i])) mismatched.push(position);
      } finally {
        fresh.stage.dispose();
        fresh.host.remove();
      }
    }
    return { mismatched, shares };
  } finally {
    kept.stage.dispose();
    kept.host.remove();
  }
}
