// Bundled into the desktop editor page for the web folder test: publishes a
// web folder through the host as the export does, and draws a written
// folder's record and media with the exported player in a frame of this web
// view, beside the stage painter's pixels of the same frame.
import { publishWebFolder } from '../../frontend/export/webFolder';
import { runPlayer, type LocalMedia, type PlayerAnimation } from '../../frontend/export/playerRuntime';
import { stageFrames } from '../browser/exportStagePage';

type Entry = [path: string, content: string | { base64: string }];

export function publish(name: string, entries: Entry[]): Promise<boolean> {
  const files = new Map(entries.map(([path, content]) => [path, typeof content === 'string' ? content : Uint8Array.from(atob(content.base64), (char) => char.charCodeAt(0))]));
  return publishWebFolder(name, files, () => undefined);
}

const assigned = (script: string, name: string) => JSON.parse(script.slice(`globalThis.${name}=`.length, -2));

/**
 * Frame 0 of the written folder in a frame holding its page (its sound left
 * out, so the picture stays at the start): how many pixels differ from the
 * stage's.
 */
export async function playWritten(indexHtml: string, animationJs: string, localMediaJs: string): Promise<{ differing: number; frame: string | undefined }> {
  const animation = assigned(animationJs, 'animation') as PlayerAnimation;
  const local = assigned(localMediaJs, 'localMedia') as LocalMedia;
  const frame = document.createElement('iframe');
  frame.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:300px;border:0';
  const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
  frame.srcdoc = indexHtml.replace(/<script[^>]*><\/script>/g, '').replace(/ src="assets\/audio\/[^"]*"/, '');
  document.body.append(frame);
  await loaded;
  const canvas = frame.contentDocument!.querySelector('canvas')!;
  await runPlayer(animation, canvas, frame.contentWindow as Window & typeof globalThis, local);
  for (let i = 0; i < 200 && canvas.dataset.frame === undefined; i += 1) await new Promise((resolve) => setTimeout(resolve, 50));
  const shown = Array.from(canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data);
  const [expected] = await stageFrames(animation.project, [[0, 0]]);
  let differing = 0;
  for (let i = 0; i < shown.length; i += 4) if ([0, 1, 2, 3].some((c) => shown[i + c] !== expected[i + c])) differing += 1;
  frame.remove();
  return { differing, frame: canvas.dataset.frame };
}
