// Where the document's sound clips sit on the frame grid: each clip covers the
// frames its samples play in, from its start frame, cut at the timeline's end.
import type { AudioAssetInfo, AudioClip, Project } from '../document/records';

/** A sound clip's place on the grid: frames [start, end) and the sound's name. */
export interface SoundBand {
  start: number;
  end: number;
  name: string;
}

/** Frames a clip plays for: the samples after its offset at the document's rate, rounded up, at least one. */
export function clipFrameCount(audio: Pick<AudioAssetInfo, 'frames' | 'sampleRate'>, offsetSamples: number, fps: number): number {
  return Math.max(1, Math.ceil(((audio.frames - offsetSamples) * fps) / audio.sampleRate));
}

/** The frames [start, end) a clip covers inside a timeline of `duration` frames; none when it starts at or after the end. */
export function clipFrameSpan(
  clip: Pick<AudioClip, 'startFrame' | 'offsetSamples'>,
  audio: Pick<AudioAssetInfo, 'frames' | 'sampleRate'>,
  fps: number,
  duration: number,
): { start: number; end: number } | undefined {
  if (clip.startFrame >= duration) return undefined;
  return { start: clip.startFrame, end: Math.min(duration, clip.startFrame + clipFrameCount(audio, clip.offsetSamples, fps)) };
}

/** The bands of the open timeline's sound clips, in clip order; a clip whose sound is missing has none. */
export function soundBands(project: Pick<Project, 'audioClips' | 'assets' | 'fps' | 'duration'>): SoundBand[] {
  const bands: SoundBand[] = [];
  for (const clip of project.audioClips ?? []) {
    const audio = project.assets.find((asset) => asset.id === clip.assetId)?.audio;
    const span = audio && clipFrameSpan(clip, audio, project.fps, project.duration);
    if (audio && span) bands.push({ ...span, name: audio.name });
  }
  return bands;
}

/** The names of the sounds playing at `frame`, joined for a tooltip ('' when none). */
export function soundNamesAt(bands: readonly SoundBand[], frame: number): string {
  return bands
    .filter((band) => band.start <= frame && frame < band.end)
    .map((band) => band.name)
    .join(', ');
}
