// Bundled into one script for the frame replay test: replays frames of a
// document in the page and reads colours of the replayed pixels, beside the
// colours the stage's frame painter gives the same points.
import type { Project } from '../../frontend/document/records';
import { createFrameReplay } from '../../frontend/export/frameReplay';
import { Canvas2DStage, sampleStageColor } from '../../frontend/stage/frameArtwork';

type Point = [x: number, y: number];

const hex = (data: ArrayLike<number>, at: number) => `#${[0, 1, 2].map((channel) => data[at + channel].toString(16).padStart(2, '0')).join('')}`;

/** For each frame in the order given: the replayed colour at each point; with the hidden frames left once the replay was disposed. */
export async function replay(project: Project, frames: number[], points: Point[]): Promise<{ colours: string[][]; framesLeft: number }> {
  const replayer = createFrameReplay(project);
  const colours: string[][] = [];
  try {
    for (const frame of frames) {
      const image = await replayer.seek(frame);
      colours.push(points.map(([x, y]) => hex(image.data, (y * image.width + x) * 4)));
    }
  } finally {
    replayer.dispose();
  }
  return { colours, framesLeft: document.querySelectorAll('iframe[title="Detached frame replay"]').length };
}

/** The stage painter's colour at each point of a frame. */
export function stage(project: Project, frame: number, points: Point[]): (string | null)[] {
  return points.map(([x, y]) => sampleStageColor(project, frame, x, y));
}

/** Every pixel of a frame as the stage's Canvas 2D painter draws it in this page. */
function stageImage(project: Project, frame: number): Uint8ClampedArray {
  const canvas = document.createElement('canvas');
  canvas.width = project.width;
  canvas.height = project.height;
  new Canvas2DStage(canvas).render(project, frame);
  return canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
}

const same = (a: ArrayLike<number>, b: ArrayLike<number>) => a.length === b.length && Array.prototype.every.call(a, (value: number, index: number) => value === b[index]);

/**
 * Frame 0 of a document whose text uses its embedded font `family`: whether
 * the replay draws it as this page's stage painter does once the page has the
 * face too, and whether the painter drew it otherwise without the face.
 */
export async function embeddedFontFrame(project: Project, family: string, base64: string): Promise<{ matchesStage: boolean; faceMatters: boolean }> {
  const without = stageImage(project, 0);
  const replayer = createFrameReplay(project);
  let replayed: Uint8ClampedArray;
  try {
    replayed = (await replayer.seek(0)).data;
  } finally {
    replayer.dispose();
  }
  const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
  document.fonts.add(await new FontFace(family, bytes).load());
  const withFace = stageImage(project, 0);
  return { matchesStage: same(replayed, withFace), faceMatters: !same(without, withFace) };
}
