import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { canonicalWavHeader } from '../sound/wavCodec';
import fixture from './fixtures/artworkDocument.json';
import { readReplayTranscript, readReplayWave, readScriptPoses, type ArtworkMode } from './scriptPoses';

const project = fixture as unknown as Project;
const player = JSON.stringify(['art', 0, 'ball-shape', 'ball', 'player']);
const go = JSON.stringify(['art', 0, 'go-shape', 'btn', 'go']);
const ticks = (count: number, extra: Record<number, object> = {}) => Array.from({ length: count }, (_, tick) => ({ frame: tick % 4, tick, ...extra[tick] }));
const huge = 'x'.repeat(67_108_864);

/** A mono PCM16 WAV of `frames` silent samples. */
function wave(frames: number, rate = 48_000): Uint8Array {
  const bytes = new Uint8Array(44 + frames * 2);
  bytes.set(canonicalWavHeader(1, rate, frames));
  return bytes;
}

describe('pose lists', () => {
  const refused: [string, unknown, ArtworkMode, string][] = [
    ['no pose', [], 'still', 'Presentation requires one to 10001 poses.'],
    ['10,002 poses', ticks(10_002), 'still', 'Presentation requires one to 10001 poses.'],
    ['a first pose past frame zero', [{ frame: 1, tick: 0 }], 'still', 'Presentation must start at frame zero.'],
    ['tick 2 as second pose', [{ frame: 0, tick: 0 }, { frame: 1, tick: 2 }], 'still', 'Presentation must start at tick zero and contain every host tick.'],
    ['a frame outside the timeline', [{ frame: 0, tick: 0 }, { frame: 4, tick: 1 }], 'still', 'Invalid presentation frame.'],
    ['a lifetime of zero', ticks(1, { 0: { buttonState: { instanceId: 'go-shape', symbolId: 'btn', lifetime: 0, state: 'over' } } }), 'still', 'Presentation button state requires a valid target lifetime and Over/Down state.'],
    ['an Up state', ticks(1, { 0: { buttonState: { instanceId: 'go-shape', symbolId: 'btn', lifetime: 1, state: 'up' } } }), 'still', 'Presentation button state requires a valid target lifetime and Over/Down state.'],
    ['a hidden button twice', ticks(1, { 0: { hiddenButtons: ['a', 'a'] } }), 'still', 'Invalid presentation button visibility.'],
    ['replay fields in a still', ticks(1, { 0: { hiddenGraphics: [] } }), 'still', 'Invalid presentation pose.'],
    ['a one-pose replay HTML', ticks(1), 'playback', 'Replay HTML requires a completed presentation tick.'],
    ['a one-pose replay capture', ticks(1), 'capture', 'Replay capture requires a completed presentation tick.'],
    ['a hidden graphic twice', ticks(2, { 1: { hiddenGraphics: [player, player] } }), 'playback', 'Invalid replay Graphic visibility.'],
    ['a hidden button among the graphics', ticks(2, { 1: { hiddenGraphics: [go] } }), 'playback', 'Unknown replay Graphic visibility target.'],
    ['a transform of no placement', ticks(2, { 1: { placementTransforms: [[go, 1, 2, 0]] } }), 'capture', 'Unknown replay Graphic transform target.'],
    ['a spawn in the first pose', ticks(2, { 0: { spawnedGraphics: [['extra', 'ball', 0, 0, 0]] } }), 'playback', 'Replay must begin with authored artwork.'],
    ['a timed spawn born after its pose', ticks(2, { 1: { spawnedGraphics: [['later', 'clock', 0, 0, 0, 'timeline', 2, 0]] } }), 'playback', 'Invalid spawned symbol origin.'],
    ['hidden buttons over 64 MiB', ticks(1, { 0: { hiddenButtons: [huge] } }), 'still', 'Presentation visibility exceeds the 64 MiB artwork compiler limit.'],
    ['hidden graphics over 64 MiB', ticks(2, { 1: { hiddenGraphics: [huge] } }), 'playback', 'Replay Graphic visibility exceeds the 64 MiB artwork limit.'],
    ['transforms over 64 MiB', ticks(2, { 1: { placementTransforms: [[huge, 0, 0, 0]] } }), 'playback', 'Replay transforms exceed the 64 MiB artwork compiler limit.'],
    ['spawned lists over 64 MiB', ticks(2, { 1: { spawnedGraphics: [[huge, 'ball', 0, 0, 0]] } }), 'playback', 'Replay spawned artwork exceeds the 64 MiB artwork compiler limit.'],
  ];
  it.each(refused)('refuses %s', (_name, poses, mode, message) => {
    expect(() => readScriptPoses(poses, project, mode)).toThrow(message);
  });

  it('copies button states, hidden buttons and the stage changes a replay names', () => {
    const poses = ticks(3, {
      1: { buttonState: { instanceId: 'go-shape', symbolId: 'btn', lifetime: 1, state: 'down' }, hiddenButtons: ['t'] },
      2: { hiddenGraphics: [player], placementTransforms: [[player, 5, 6, 90]], spawnedGraphics: [['extra', 'ball', 1, 2, 0], ['clock', 'clock', 0, 0, 0, 'timeline', 2, 2]] },
    });
    expect(readScriptPoses(poses, project, 'playback')).toEqual(poses);
    expect(readScriptPoses(ticks(10_001), project, 'still')).toHaveLength(10_001);
  });
});

describe('replay texts and sound', () => {
  it.each([
    ['no list', 'text', 'Invalid replay text transcript.'],
    ['ticks out of order', [{ tick: 1, values: null }, { tick: 1, values: null }], 'Invalid replay text transcript.'],
    ['a tick after the last pose', [{ tick: 4, values: null }], 'Invalid replay text transcript.'],
    ['a value that is no text', [{ tick: 1, values: { score: 5 } }], 'Invalid replay text change.'],
    ['a binding that begins with a digit', [{ tick: 1, values: { '1score': 'a' } }], 'Invalid replay text change.'],
  ])('refuses a transcript with %s', (_name, transcript, message) => {
    expect(() => readReplayTranscript(transcript, 3)).toThrow(message);
  });

  it('keeps text changes and refuses more than 64 MiB of them', () => {
    expect(readReplayTranscript([{ tick: 0, values: { score: '1' } }, { tick: 3, values: null }], 3)).toEqual([{ tick: 0, values: { score: '1' } }, { tick: 3, values: null }]);
    const values = Object.fromEntries(Array.from({ length: 6 }, (_, index) => [`b${index}`, 'x'.repeat(10_000)]));
    const large = Array.from({ length: 1_120 }, (_, tick) => ({ tick, values }));
    expect(() => readReplayTranscript(large, 2_000)).toThrow('Replay text exceeds the 64 MiB artwork limit.');
  });

  // Ticks 0 to 3 at 12 frames per second span a third of a second: 16,000 samples at 48 kHz.
  it.each([
    ['the exact range', wave(16_000), undefined],
    ['a WAV one sample short', wave(15_999), 'Replay WAV does not match the recorded timeline.'],
    ['a WAV at another rate for the same samples', wave(16_000, 44_100), 'Replay WAV does not match the recorded timeline.'],
    ['45 bytes', new Uint8Array(45), 'Invalid replay WAV byte size.'],
    ['no byte array', [1, 2, 3], 'Invalid replay WAV data.'],
  ])('checks %s', (_name, bytes, message) => {
    if (message) expect(() => readReplayWave(bytes, 12, 3)).toThrow(message);
    else expect(readReplayWave(bytes, 12, 3)).toBe(bytes);
  });
});
