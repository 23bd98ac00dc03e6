import { describe, expect, it } from 'vitest';
import { changedOverlayArea, OverlayRecording, type PixelBox, type RecordedDraw } from './overlayRecording';
import type { Context2D } from './scratchCanvas';

const draw = (signature: string, box: PixelBox): RecordedDraw => ({ signature, box });
const guide = draw('stroke guide', [0, 50, 400, 52]);
const caret = draw('fillRect caret at 10', [8, 20, 12, 36]);
const movedCaret = draw('fillRect caret at 30', [28, 20, 32, 36]);
const handle = draw('fill handle', [100, 100, 110, 110]);

describe('area where two overlay recordings differ', () => {
  it.each([
    ['the same calls: nothing', [guide, caret, handle], [guide, caret, handle], null],
    ['a call that moved: its old and new boxes', [guide, caret, handle], [guide, movedCaret, handle], [8, 20, 32, 36]],
    ['a call added at the end: its box', [guide, caret], [guide, caret, handle], [100, 100, 110, 110]],
    ['a call removed from the end: its box', [guide, caret, handle], [guide, caret], [100, 100, 110, 110]],
    // Calls after an inserted one stand at other places: they are all painted again.
    ['a call put in before others: the boxes of the calls from there on', [guide, handle], [guide, caret, handle], [8, 20, 110, 110]],
    ['everything gone: every box', [guide, caret], [], [0, 20, 400, 52]],
    ['a changed call with an empty box: nothing', [draw('fill a', [0, 0, 0, 0])], [draw('fill b', [0, 0, 0, 0])], null],
  ] as [string, RecordedDraw[], RecordedDraw[], PixelBox | null][])('%s', (_name, before, after, expected) => {
    expect(changedOverlayArea(before, after)).toEqual(expected);
  });
});

/** A context that notes its drawing calls (with the transform and fill style they draw in, given `withState`), keeping those through saves and restores. */
function notingContext(withState = false): { context: Context2D; noted: string[] } {
  const noted: string[] = [];
  let transform = [1, 0, 0, 1, 0, 0];
  const saved: [number[], string][] = [];
  const context: Record<string, unknown> = {
    fillStyle: '#000000',
    lineWidth: 1,
    save: () => saved.push([transform, context.fillStyle as string]),
    restore: () => {
      const state = saved.pop();
      if (state) [transform, context.fillStyle] = state;
    },
    setTransform: (...values: number[]) => (transform = values),
    translate: (x: number, y: number) => (transform = [transform[0], 0, 0, transform[3], transform[4] + x, transform[5] + y]),
    getTransform: () => ({ a: transform[0], b: 0, c: 0, d: transform[3], e: transform[4], f: transform[5] }),
    getLineDash: () => [],
    beginPath: () => {},
    rect: () => {},
    fillRect: (...args: number[]) => noted.push(withState ? `fillRect(${args.join()}) at ${transform.join()} in ${String(context.fillStyle)}` : `fillRect(${args.join()})`),
    drawImage: () => noted.push('drawImage'),
  };
  return { context: context as unknown as Context2D, noted };
}

describe('a recorded segment taken over by the next recording', () => {
  const rulers = (target: Context2D) => {
    target.fillStyle = '#cccccc';
    target.fillRect(0, 0, 400, 20);
  };

  it.each<[string, (target: Context2D) => void, string, boolean]>([
    ['the same key: not drawn again', rulers, 'view 1', false],
    ['another key: drawn again', rulers, 'view 2', true],
    [
      'a segment that draws a path: not drawn again',
      (target) => {
        target.beginPath();
        target.rect(0, 0, 10, 10);
        target.fillRect(0, 0, 400, 20);
      },
      'view 1',
      false,
    ],
    [
      'a segment that leaves a state saved: drawn again',
      (target) => {
        target.save();
        target.fillRect(0, 0, 400, 20);
      },
      'view 1',
      true,
    ],
    ['a segment that draws an image: drawn again', (target) => target.drawImage({} as CanvasImageSource, 0, 0, 10, 10), 'view 1', true],
  ])('%s', (_name, draw, secondKey, drawnAgain) => {
    const { context, noted } = notingContext();
    const recording = new OverlayRecording(context);
    let drawn = 0;
    const record = (key: string) => {
      recording.begin(400, 300);
      recording.context.translate(5, 5);
      recording.segment('rulers', () => key, () => {
        drawn += 1;
        draw(recording.context);
      });
      recording.context.fillRect(50, 50, 10, 10);
      return recording.finish();
    };
    const first = record('view 1');
    const firstReplay = (recording.replay(context), noted.splice(0));
    const second = record(secondKey);
    recording.replay(context);
    expect(drawn).toBe(drawnAgain ? 2 : 1);
    // Taken over or drawn again, the second recording draws what the first did.
    expect(noted).toEqual(firstReplay);
    if (!drawnAgain) expect(changedOverlayArea(first, second)).toBeNull();
  });
});

describe('overlays drawn straight onto the context', () => {
  const overlays = (recording: OverlayRecording, drawn: () => void) => {
    recording.context.translate(5, 5);
    recording.segment('rulers', () => 'view 1', () => {
      drawn();
      recording.context.fillStyle = '#cccccc';
      recording.context.translate(1, 0);
      recording.context.fillRect(0, 0, 400, 20);
    });
    recording.context.fillRect(50, 50, 10, 10);
  };

  it('draw what the replay of their recording draws, record nothing, and leave no segment to take over', () => {
    const { context, noted } = notingContext(true);
    const recording = new OverlayRecording(context);
    let drawn = 0;
    const run = (direct: boolean) => {
      recording.begin(400, 300, direct);
      overlays(recording, () => (drawn += 1));
      return recording.finish();
    };
    expect(run(false)).toHaveLength(2);
    expect(noted).toEqual([]);
    recording.replay(context);
    const replayed = noted.splice(0);
    expect(run(true)).toEqual([]);
    expect(noted.splice(0)).toEqual(replayed);
    // The segment drawn straight on was not recorded: the next recording draws it again.
    run(false);
    expect(drawn).toBe(3);
    recording.replay(context);
    expect(noted).toEqual(replayed);
  });
});
