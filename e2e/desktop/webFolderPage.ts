// Bundled into the desktop editor page for the web folder test: publishes a
// web folder through the host as the export does, and draws a written
// folder's record and media with the exported player in a frame of this web
// view, beside the stage painter's pixels of the same frame.
import { publishWebFolder } from '../../frontend/export/webFolder';
import { runPlayer, type LocalMedia, type PlayerAnimation } from '../../frontend/export/playerRuntime';
import type { Project } from '../../frontend/document/records';
import { stageFrames } from '../browser/exportStagePage';

type Entry = [path: string, content: string | { base64: string }];

export function publish(name: string, entries: Entry[]): Promise<boolean> {
  const files = new Map(entries.map(([path, content]) => [path, typeof content === 'string' ? content : Uint8Array.from(atob(content.base64), (char) => char.charCodeAt(0))]));
  return publishWebFolder(name, files, () => undefined);
}

const assigned = (script: string, name: string) => JSON.parse(script.slice(`globalThis.${name}=`.length, -2));

/**
 * A frame of the written folder's record and media, played by the exported
 * player on a canvas of this page (a canvas without sound stays at the start
 * only in capture mode, so the one-frame capture is used, which steps the
 * clocks through the frames before it): how many pixels differ from the
 * stage's for the source document.
 */
export async function playWritten(animationJs: string, localMediaJs: string | null, source: Project, frame = 0): Promise<{ differing: number; state: string | undefined }> {
  const animation: PlayerAnimation = { ...assigned(animationJs, 'animation'), capture: frame };
  const local = localMediaJs === null ? undefined : (assigned(localMediaJs, 'localMedia') as LocalMedia);
  const canvas = document.createElement('canvas');
  document.body.append(canvas);
  await runPlayer(animation, canvas, globalThis, local);
  const shown = Array.from(canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data);
  const played = await stageFrames(source, Array.from({ length: frame + 1 }, (_, at): [number, number] => [at, at / source.fps]));
  const expected = played[frame];
  let differing = 0;
  for (let i = 0; i < shown.length; i += 4) if ([0, 1, 2, 3].some((c) => shown[i + c] !== expected[i + c])) differing += 1;
  canvas.remove();
  return { differing, state: canvas.dataset.captureState };
}
