// First paint of a text-heavy document in the editor page: 300 text shapes of
// a 960 × 540 document (plain, wrapped, centred and styled with runs) in the
// DejaVu test faces, mounted on a new editing stage in the editor's stage
// area and timed from the mount until the first painted pixel can be read.
import { createEditorStore } from '../../frontend/document/editorStore';
import type { Project, Shape } from '../../frontend/document/records';
import { mountEditingStage } from '../../frontend/stage/editingStage';
export { openEditor } from '../stage/stageBench';

export async function loadFont(base64: string): Promise<void> {
  const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
  document.fonts.add(await new FontFace('Bench Sans', bytes).load());
}

const words = 'Tavrin draws every frame of the stage with its text laid out line by line and word by word'.split(' ');

export function textDocument(count: number, salt: number): Project {
  const shapes: Shape[] = [];
  for (let i = 0; i < count; i += 1) {
    const content = Array.from({ length: 12 + (i % 9) }, (_, k) => words[(i * 5 + k * 3 + salt) % words.length]).join(' ');
    const styled = i % 3 === 0;
    shapes.push({
      id: `t${i}`, kind: 'text', x: (i * 97) % 860, y: (i * 53) % 500, width: 180, height: 60, rotation: (i % 7) * 3,
      strokeWidth: 0, fill: '#203040', stroke: '#000000', points: [],
      text: {
        content, font: 'Bench Sans, sans-serif', size: 10 + (i % 5) * 2, bold: false, italic: false, align: (['left', 'center', 'right'] as const)[i % 3],
        wrapWidth: i % 2 === 0 ? 180 : undefined,
        runs: styled ? [{ start: 0, end: 6, style: { color: '#c0392b' } }, { start: 10, end: 20, style: { size: 18 } }] : undefined,
      },
    });
  }
  return {
    schemaVersion: 60, id: 'text-bench', name: 'text bench', width: 960, height: 540, fps: 24, background: '#ffffff', duration: 1,
    layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, keys: [{ frame: 0, shapes }] }], assets: [],
  };
}

/** Ms from mounting a stage on a new document of `count` texts to its first readable pixel, for `rounds` new documents. */
export async function measureFirstPaint(count = 300, rounds = 9) {
  const area = document.querySelector<HTMLElement>('.drawing-stage-viewport');
  if (!area) throw new Error('The editor is not open: no stage area.');
  for (const element of [...area.children] as HTMLElement[]) element.style.visibility = 'hidden';
  if (getComputedStyle(area).position === 'static') area.style.position = 'relative';
  const times: number[] = [];
  for (let round = 0; round < rounds + 1; round += 1) {
    const host = document.createElement('div');
    host.style.cssText = 'position:absolute;inset:0';
    area.append(host);
    const store = createEditorStore(textDocument(count, round));
    const started = performance.now();
    const stage = mountEditingStage(host, store);
    stage.repaint();
    stage.canvas.getContext('2d')!.getImageData(0, 0, 1, 1);
    const elapsed = performance.now() - started;
    if (stage.error.value) throw new Error(stage.error.value);
    if (round > 0) times.push(elapsed);
    stage.dispose();
    host.remove();
    await new Promise((resolve) => requestAnimationFrame(resolve));
  }
  times.sort((a, b) => a - b);
  const at = (share: number) => times[Math.min(times.length - 1, Math.floor(share * times.length))];
  return { texts: count, fastest: times[0], median: at(0.5), low: at(0.25), high: at(0.75) };
}
