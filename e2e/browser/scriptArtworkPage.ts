// The script artwork functions on a page of the editor's own origin and
// policy, with the stage painter to compare their pictures with.
import type { Project } from '../../frontend/document/records';
import { createPlayedFrames } from '../../frontend/presentation/playedFrames';
import { Canvas2DStage } from '../../frontend/stage/frameArtwork';
import { compileScriptArtwork } from '../../frontend/scripting/scriptArtwork';
import { queryScriptArtworkTargets, renderScriptArtwork, verifyScriptReplayAssets } from '../../frontend/scripting/scriptArtworkRenderer';
import { encodeScriptReplayVideo } from '../../frontend/scripting/scriptReplayVideo';
import type { ScriptPose, TextChange } from '../../frontend/scripting/scriptPoses';

const bytesOf = (base64: string) => Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
const base64Of = (bytes: Uint8Array) => btoa(Array.from(bytes, (byte) => String.fromCharCode(byte)).join(''));

async function pixelsOf(blob: Blob): Promise<Uint8ClampedArray> {
  const bitmap = await createImageBitmap(blob);
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d')!;
  context.drawImage(bitmap, 0, 0);
  return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
}

const colourAt = (data: Uint8ClampedArray, width: number, [x, y]: [number, number]) =>
  `#${[0, 1, 2].map((channel) => data[(y * width + x) * 4 + channel].toString(16).padStart(2, '0')).join('')}`;

const frames = () => document.querySelectorAll('iframe').length;

Object.assign(globalThis, {
  __tavrinArtwork: {
    /** The still picture's colours at the points, and how many of its pixels differ from the stage painter's at the last pose's frame. */
    async render(project: Project, poses: ScriptPose[], points: [number, number][], textValues?: Record<string, string>) {
      const png = await renderScriptArtwork(project, poses, undefined, textValues);
      const data = await pixelsOf(png);
      // The stage painter draws the frames as played, buttons in their Up pose.
      const canvas = new OffscreenCanvas(project.width, project.height);
      const stage = new Canvas2DStage(canvas as never);
      const played = createPlayedFrames();
      for (const pose of poses) {
        const shown = played.present({ project, frame: pose.frame, position: pose.tick, seconds: pose.tick / project.fps });
        stage.render(shown.project, shown.frame, shown.clocks);
      }
      const painted = canvas.getContext('2d')!.getImageData(0, 0, project.width, project.height).data;
      let differing = 0;
      for (let index = 0; index < data.length; index += 4) if ([0, 1, 2, 3].some((channel) => data[index + channel] !== painted[index + channel])) differing += 1;
      return { type: png.type, colours: points.map((point) => colourAt(data, project.width, point)), differing, framesLeft: frames() };
    },
    async query(project: Project, poses: ScriptPose[], points: { x: number; y: number }[]) {
      const answer = await queryScriptArtworkTargets(project, poses, points);
      return { answer, framesLeft: frames() };
    },
    async replayPage(project: Project, poses: ScriptPose[], transcript: TextChange[], wave?: string) {
      return compileScriptArtwork(project, poses, { playback: { replayText: transcript, replayWave: wave === undefined ? undefined : bytesOf(wave) } });
    },
    async verify(html: string) {
      try {
        await verifyScriptReplayAssets(html);
        return { verified: true, framesLeft: frames() };
      } catch (error) {
        return { error: (error as Error).message, framesLeft: frames() };
      }
    },
    async video(project: Project, poses: ScriptPose[], transcript: TextChange[], wave?: string) {
      let checks = 0;
      const blob = await encodeScriptReplayVideo(project, poses, transcript, wave === undefined ? undefined : bytesOf(wave), undefined, () => void (checks += 1));
      return { type: blob.type, bytes: base64Of(new Uint8Array(await blob.arrayBuffer())), checks, framesLeft: frames() };
    },
  },
});
